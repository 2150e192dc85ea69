#include "std_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qxp/files.h"
#include "qxp/task.h"
#include "std_path.h"

namespace {

const char kCopyTool[] = "/bin/cp";

std::string Join(const std::string& folder, const char* name) {
  return folder + STD_PATH_GetDefaultSeparatorA() + name;
}

// Text after the last '/', or the whole path when it has none.
std::string LastName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// cp would read a relative operand that begins with '-' as an option.
std::string AsOperand(const std::string& path) {
  return (!path.empty() && path[0] == '-') ? "./" + path : path;
}

// Runs "cp -R source target" without a shell and waits for it. True when cp exited with 0.
// *pidOut receives the child's id once it has started.
bool RunCopyTool(const std::string& source, const std::string& target, int* pidOut) {
  std::vector<std::string> args = {"cp", "-R", AsOperand(source), AsOperand(target)};
  int pid = qxp::SpawnTask(kCopyTool, args);
  if (pid <= 0) return false;
  if (pidOut) *pidOut = pid;
  const int status = qxp::WaitForChild(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Opens path for writing, creating a missing file, only when it is a regular file: opening
// a FIFO would wait for a reader and writing to it for ever, and a device is no file. The
// file is not truncated. -1 when it cannot be opened or is no regular file.
int OpenRegularForWriting(const std::string& path, bool exclusive) {
  int fd = open(path.c_str(),
                O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0), 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The folder that holds path ("." for a bare name, "/" for an entry of the root).
std::string Holder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Moves source to a free destination on another volume: the whole tree is copied to a fresh
// name beside the destination, and that copy takes the destination's name with the
// no-replace rename, so an entry that appears at the destination meanwhile is kept and the
// move fails. The source is removed only after its copy stands in place.
bool MoveAcrossVolumes(const std::string& source, const std::string& destination) {
  struct stat existing;
  if (lstat(destination.c_str(), &existing) == 0) return false;  // spares a useless copy
  std::string staging = Holder(destination) + "/.qxmove-XXXXXX";
  if (mkdtemp(&staging[0]) == nullptr) return false;
  const std::string copy = staging + "/copy";
  bool moved = RunCopyTool(source, copy, nullptr) && qxp::RenameNoReplace(copy, destination);
  qxp::RemoveTree(staging);  // empty after the move; else what the copy left
  if (moved) moved = STD_FILE_DeleteDirA(source);
  return moved;
}

// The modes "r" and "rb" of the two size functions behave alike here, so both open alike.
int FileSize(const std::string& path) {
  uint64_t size = 0;
  int fd = qxp::OpenRegularFile(path, &size);
  if (fd < 0) return 0;
  close(fd);
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

// The listing of STD_FILE_GetDirInfoA on a folder path already normalised, folders before
// their contents. A subfolder is listed through its path as joined, never normalised again:
// that would read a backslash in an entry's name as a separator, and a folder named "..\.."
// would lead out of the tree. The folders being listed wait on a stack of their own, not the
// call stack, so a deep tree needs no deep stack.
bool ListInto(const std::string& folder, std::vector<std::string>& files,
              std::vector<std::string>& folders, long long& total, bool recursive) {
  struct Listed {
    std::string folder;
    std::vector<qxp::FolderEntry> entries;
    size_t next;
  };
  std::vector<Listed> open(1, Listed{folder, {}, 0});
  if (qxp::ListFolder(folder, open[0].entries) == qxp::FolderListing::kNotOpened) return false;
  while (!open.empty()) {
    Listed& listed = open.back();
    if (listed.next == listed.entries.size()) {
      open.pop_back();
      continue;
    }
    const qxp::FolderEntry& entry = listed.entries[listed.next++];
    std::string full = Join(listed.folder, entry.name.c_str());
    if (entry.isFolder) {
      folders.push_back(full);
      if (!recursive) continue;
      std::vector<qxp::FolderEntry> inner;
      if (qxp::ListFolder(full, inner) != qxp::FolderListing::kNotOpened)
        open.push_back(Listed{std::move(full), std::move(inner), 0});
      continue;
    }
    // Links are measured themselves, never followed.
    struct stat st;
    const bool haveStat = lstat(full.c_str(), &st) == 0;
    files.push_back(full);
    if (haveStat) total += st.st_size;
  }
  return true;
}

}  // namespace

FILE* STD_FILE_OpenA(std::string path, std::string mode) {
  return fopen(path.c_str(), mode.c_str());
}

bool STD_FILE_EnsureDirExistA(std::string path) {
  STD_PATH_RemoveSlashA(path);
  if (path.empty()) return false;
  if (STD_PATH_ExistA(path)) return true;
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string parent = path.substr(0, i);
    if (!STD_PATH_ExistA(parent) && mkdir(parent.c_str(), 0755) != 0) break;
  }
  mkdir(path.c_str(), 0755);
  return STD_PATH_ExistA(path);
}

int STD_FILE_GetFileSizeA(std::string path) { return FileSize(path); }

int STD_FILE_CalcSizeA(std::string path) { return FileSize(path); }

bool STD_FILE_GetDirInfoA(std::string folder, std::vector<std::string>& files,
                          std::vector<std::string>& folders, long long& total, bool recursive) {
  if (!STD_PATH_ExistA(folder)) return false;
  STD_PATH_RemoveSlashA(folder);
  return ListInto(folder, files, folders, total, recursive);
}

long long STD_FILE_GetDirSizeA(std::string folder) {
  std::vector<std::string> files, folders;
  long long total = 0;
  STD_FILE_GetDirInfoA(folder, files, folders, total, true);
  return total;
}

bool STD_FILE_GetDirFileListA(std::string folder, std::vector<std::string>& files) {
  std::vector<std::string> folders;
  long long total = 0;
  return STD_FILE_GetDirInfoA(folder, files, folders, total, true);
}

bool STD_FILE_IsDirEmptyA(std::string folder) {
  std::vector<std::string> files, folders;
  long long total = 0;
  STD_FILE_GetDirInfoA(folder, files, folders, total, false);
  return files.empty() && folders.empty();
}

void* STD_FILE_ReadBufA(std::string path, int* length) {
  STD_PATH_FormatA(path);
  std::optional<qxp::FileBytes> bytes = qxp::ReadRegularFile(path, INT_MAX);
  // An empty file reads like a missing one.
  if (!bytes || bytes->empty()) return nullptr;
  if (length) *length = static_cast<int>(bytes->size());
  return bytes->release();
}

bool STD_FILE_WriteBufA(std::string path, const void* data, int length) {
  if (length < 0 || (length > 0 && !data)) return false;
  STD_PATH_FormatA(path);
  int fd = OpenRegularForWriting(path, false);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, 0) == 0 &&
            WriteAll(fd, static_cast<const char*>(data), static_cast<size_t>(length));
  ok = close(fd) == 0 && ok;
  return ok;
}

bool STD_FILE_DeleteFileA(std::string path) {
  STD_PATH_FormatA(path);
  return remove(path.c_str()) == 0;
}

bool STD_FILE_CopyFileA(std::string source, std::string target, bool failIfExists) {
  STD_PATH_FormatA(source);
  STD_PATH_FormatA(target);
  if (!STD_PATH_ExistA(source)) return false;
  if (failIfExists && STD_PATH_ExistA(target)) return false;

  // The source must open as a regular file before the target is touched.
  int in = qxp::OpenRegularFile(source);
  struct stat srcStat;
  if (in < 0) return false;
  if (fstat(in, &srcStat) != 0) {
    close(in);
    return false;
  }
  int out = OpenRegularForWriting(target, failIfExists);
  if (out < 0) {
    close(in);
    return false;
  }
  // Not truncated at open: a target that is the source itself must keep its bytes.
  struct stat dstStat;
  bool ok = fstat(out, &dstStat) == 0 &&
            !(dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino);
  if (ok) ok = ftruncate(out, 0) == 0;

  char chunk[4096];
  while (ok) {
    const ssize_t n = qxp::ReadFully(in, chunk, sizeof chunk);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteAll(out, chunk, static_cast<size_t>(n));
  }
  close(in);
  ok = close(out) == 0 && ok;
  return ok;
}

bool STD_FILE_DeleteDirA(std::string path) {
  STD_PATH_RemoveSlashA(path);
  qxp::RemoveTree(path);
  return !STD_PATH_ExistA(path);
}

bool STD_FILE_DeleteEmptyDirA(std::string path) {
  STD_PATH_FormatA(path);
  if (!STD_PATH_ExistA(path)) return true;
  rmdir(path.c_str());
  return !STD_PATH_ExistA(path);
}

bool STD_FILE_CopyDirA(std::string source, std::string target, int* processId) {
  STD_PATH_RemoveSlashA(source);
  STD_PATH_RemoveSlashA(target);
  int pid = 0;
  bool copied = RunCopyTool(source, target, &pid);
  if (pid <= 0) return false;
  if (processId) *processId = pid;
  return copied && STD_PATH_ExistA(target);
}

bool STD_FILE_RenameDirA(std::string source, std::string target) {
  STD_PATH_RemoveSlashA(source);
  STD_PATH_RemoveSlashA(target);
  if (source == target) return true;

  std::string destination = target;
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    destination = Join(target, LastName(source).c_str());
  }
  // Nothing that stands at the destination is replaced, on this volume as across volumes.
  bool moved = qxp::RenameNoReplace(source, destination);
  if (!moved && errno == EXDEV) moved = MoveAcrossVolumes(source, destination);
  return moved && STD_PATH_ExistA(target);
}

int STD_FILE_SHFileOperationA(int, const char*, const char*) { return 0; }

FILE* STD_FILE_OpenW(std::wstring, std::wstring) { return nullptr; }
bool STD_FILE_EnsureDirExistW(std::wstring) { return false; }
int STD_FILE_GetFileSizeW(std::wstring) { return 0; }
int STD_FILE_CalcSizeW(std::wstring) { return 0; }
bool STD_FILE_GetDirInfoW(std::wstring, std::vector<std::wstring>&, std::vector<std::wstring>&,
                          long long&, bool) {
  return false;
}
long long STD_FILE_GetDirSizeW(std::wstring) { return 0; }
bool STD_FILE_GetDirFileListW(std::wstring, std::vector<std::wstring>&) { return false; }
bool STD_FILE_IsDirEmptyW(std::wstring) { return true; }
void* STD_FILE_ReadBufW(std::wstring, int*) { return nullptr; }
bool STD_FILE_WriteBufW(std::wstring, const void*, int) { return false; }
bool STD_FILE_DeleteFileW(std::wstring) { return false; }
bool STD_FILE_CopyFileW(std::wstring, std::wstring, bool) { return false; }
bool STD_FILE_DeleteDirW(std::wstring) { return false; }
bool STD_FILE_DeleteEmptyDirW(std::wstring) { return true; }
bool STD_FILE_CopyDirW(std::wstring, std::wstring, int*) { return false; }

bool STD_FILE_RenameDirW(std::wstring source, std::wstring target) {
  STD_PATH_RemoveSlashW(source);
  STD_PATH_RemoveSlashW(target);
  return source == target;
}

int STD_FILE_SHFileOperationW(int, const wchar_t*, const wchar_t*) { return 0; }

std::string STD_PATH_InitConfigFileA(std::string path) { return path; }
std::wstring STD_PATH_InitConfigFileW(std::wstring path) { return path; }
