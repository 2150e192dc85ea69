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

// Removes the entry `name` of the folder open at `folderFd` with everything below it.
void RemoveAt(int folderFd, const char* name) {
  if (unlinkat(folderFd, name, 0) == 0) return;  // anything but a folder (a link itself)
  const int fd = openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<FolderEntry> children;
  ListFolderAt(fd, children);
  for (const FolderEntry& child : children) RemoveAt(fd, child.name.c_str());
  close(fd);
  unlinkat(folderFd, name, AT_REMOVEDIR);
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
  RemoveAt(AT_FDCWD, path.c_str());
  struct stat info {};
  return lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace qxp
