// Listing and removing folders, on Linux.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "qxp/files.h"

namespace qxp {
namespace {

// Lists the folder behind `dir` from its start, then closes it.
FolderListing ListAndClose(DIR* dir, std::vector<FolderEntry>& entries, FolderOrder order) {
  const size_t first = entries.size();
  rewinddir(dir);
  bool complete = true;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      complete = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    FolderEntry listed{entry->d_name, entry->d_type == DT_DIR};
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems report no types; lstat, so that a link is still no folder.
      struct stat info {};
      listed.isFolder = fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(info.st_mode);
    }
    entries.push_back(std::move(listed));
  }
  closedir(dir);
  if (order == FolderOrder::kByName) {
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  }
  return complete ? FolderListing::kComplete : FolderListing::kBrokeOff;
}

// Descriptors that a removal keeps open at the most; the folders above them are opened again
// when the walk comes back to them.
constexpr size_t kOpenLevels = 32;

// A folder whose entries are being removed: its descriptor (-1 while closed), its identity,
// its name in the folder above, and its entries as they were listed.
struct Level {
  int fd;
  dev_t device;
  ino_t inode;
  std::string name;
  std::vector<FolderEntry> entries;
  size_t next;
};

// Opens the folder `name` of the folder open at `parentFd` (a link is not followed) and lists
// it onto `levels`; false when it is no folder or cannot be opened.
bool Enter(int parentFd, const char* name, std::vector<Level>& levels) {
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    close(fd);
    return false;
  }
  Level level{fd, info.st_dev, info.st_ino, name, {}, 0};
  ListFolderAt(fd, level.entries);
  levels.push_back(std::move(level));
  return true;
}

// Opens `level` again through ".." of the folder below it; false, opening nothing, when that
// is no longer the folder it was (the folder below was moved away meanwhile).
bool Reopen(int belowFd, Level& level) {
  const int fd = openat(belowFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_dev != level.device || info.st_ino != level.inode) {
    close(fd);
    return false;
  }
  level.fd = fd;
  return true;
}

// Removes the entry at `path` with everything below it, deepest first. The walk keeps its
// folders on a stack of its own, not the call stack, and at most kOpenLevels descriptors, so
// any depth is removed with little stack and few descriptors.
void RemoveAll(const char* path) {
  if (unlinkat(AT_FDCWD, path, 0) == 0) return;  // anything but a folder (a link itself)
  std::vector<Level> levels;
  if (!Enter(AT_FDCWD, path, levels)) return;
  size_t firstOpen = 0;  // the levels before it have their descriptors closed
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next < level.entries.size()) {
      const std::string& name = level.entries[level.next++].name;
      if (unlinkat(level.fd, name.c_str(), 0) == 0) continue;
      if (Enter(level.fd, name.c_str(), levels) && levels.size() - firstOpen > kOpenLevels) {
        close(levels[firstOpen].fd);
        levels[firstOpen].fd = -1;
        ++firstOpen;
      }
      continue;
    }
    // Every entry was tried: the folder goes from the folder above, when it is empty now.
    Level done = std::move(levels.back());
    levels.pop_back();
    if (levels.empty()) {
      close(done.fd);
      unlinkat(AT_FDCWD, path, AT_REMOVEDIR);
      break;
    }
    Level& parent = levels.back();
    if (parent.fd < 0) {
      if (!Reopen(done.fd, parent)) {
        // The tree changed under the walk: the folders above are not known any more.
        close(done.fd);
        break;
      }
      firstOpen = levels.size() - 1;
    }
    close(done.fd);
    unlinkat(parent.fd, done.name.c_str(), AT_REMOVEDIR);
  }
  for (const Level& level : levels) {
    if (level.fd >= 0) close(level.fd);
  }
}

}  // namespace

FolderListing ListFolder(const std::string& path, std::vector<FolderEntry>& entries,
                         FolderOrder order) {
  DIR* dir = opendir(path.c_str());
  return dir != nullptr ? ListAndClose(dir, entries, order) : FolderListing::kNotOpened;
}

FolderListing ListFolderAt(int folderFd, std::vector<FolderEntry>& entries, FolderOrder order) {
  // A listing of its own, so that the caller's descriptor stays open after it.
  const int own = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return FolderListing::kNotOpened;
  DIR* dir = fdopendir(own);
  if (dir == nullptr) {
    close(own);
    return FolderListing::kNotOpened;
  }
  return ListAndClose(dir, entries, order);
}

bool RemoveTree(const std::string& path) {
  if (path.empty()) return true;
  RemoveAll(path.c_str());
  struct stat info {};
  return lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace qxp
