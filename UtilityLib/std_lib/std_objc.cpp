#include "std_objc.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "qxp/console_log.h"
#include "qxp/dispatch.h"
#include "qxp/process_info.h"
#include "qxp/process_table.h"
#include "qxp/task.h"
#include "std_str.h"

namespace fs = std::filesystem;

namespace {

bool SameItem(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The resolved form of `path`, or "" when it cannot be resolved.
std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

// The folder that holds `path` as written ("." for a bare name).
std::string Holder(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// True when `item` is the folder `resolved` or one of the folders above it.
bool IsSelfOrAbove(const struct stat& item, const std::string& resolved) {
  if (resolved.empty()) return false;
  fs::path at(resolved);
  for (;;) {
    struct stat st;
    if (stat(at.c_str(), &st) == 0 && SameItem(st, item)) return true;
    if (!at.has_relative_path()) return false;
    at = at.parent_path();
  }
}

// A copy that would remove or recurse into its own source: the target is the source itself,
// a folder that holds it, or lies inside the source folder.
bool CopyOntoItself(const std::string& source, const std::string& target) {
  struct stat src, srcLink;
  if (stat(source.c_str(), &src) != 0 || lstat(source.c_str(), &srcLink) != 0) return false;
  struct stat dst;
  if (stat(target.c_str(), &dst) == 0) {
    if (SameItem(dst, src) || SameItem(dst, srcLink)) return true;
    if (S_ISDIR(dst.st_mode) &&
        (IsSelfOrAbove(dst, Resolved(source)) || IsSelfOrAbove(dst, Resolved(Holder(source))))) {
      return true;
    }
  }
  if (S_ISDIR(srcLink.st_mode) && IsSelfOrAbove(src, Resolved(Holder(target)))) return true;
  return false;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

float GigaBytes(long long bytes) {
  float value = static_cast<float>(bytes);
  value /= 1024.0f;
  value /= 1024.0f;
  value /= 1024.0f;
  return value;
}

}  // namespace

int STD_OBJC_System(const char* command, int* outPid, bool wait, int* outStatus) {
  if (command == nullptr) return -1;
  // Everything the child needs is ready before fork: it only calls exec and _exit.
  char shellName[] = "sh";
  char dashC[] = "-c";
  char* const argv[] = {shellName, dashC, const_cast<char*>(command), nullptr};
  const pid_t pid = fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    execv("/bin/sh", argv);
    _exit(127);
  }
  if (outPid != nullptr) *outPid = pid;
  // A status that cannot be collected is -1, never the 0 of a clean exit.
  const int status = wait ? qxp::WaitForChild(pid) : 0;
  if (outStatus != nullptr) *outStatus = status;
  return 0;
}

bool STD_OBJC_CreateProcess(std::string launchPath, std::string argument) {
  if (launchPath.empty()) return false;
  // Reaped when it ends, so no call leaves a zombie behind.
  return qxp::LaunchTask(launchPath, {launchPath, argument}) >= 0;
}

void STD_OBJC_ExcuteAsyncTask(void (*fn)(void*), void* context) {
  qxp::GlobalQueueAsync([fn, context] {
    if (fn != nullptr) fn(context);
  });
}

void STD_OBJC_KillProcessByPid(int pid) {
  // "kill 0" would signal our own process group and "kill -1" every process we may signal.
  if (pid <= 0) return;
  qxp::GlobalQueueAsync([pid] {
    const std::string command = STD_FormatA("kill %d", pid);
    // Run again only when the shell itself could not be run; at most three runs.
    for (int run = 0; run < 3; ++run) {
      if (std::system(command.c_str()) >= 0) break;
    }
  });
}

bool STD_OBJC_ProcessExist(std::string name) {
  std::vector<qxp::ProcessEntry> table;
  if (!qxp::ReadProcessTable(table)) return false;
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    if (it->name == name) return true;
  }
  return false;
}

bool STD_OBJC_FILE_CopyFile(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return false;
  const std::string from(source);
  const std::string to = WithoutTrailingSlashes(target);
  struct stat st;
  if (from.empty() || to.empty() || stat(from.c_str(), &st) != 0) return false;
  if (CopyOntoItself(from, to)) return false;

  // The copy is made in a staging folder beside the target and takes the target's place only
  // once it is complete: a source that cannot be copied (a FIFO, a folder holding one)
  // leaves the old target as it was.
  std::string pattern = Holder(to) + "/.qxcopy-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const fs::path staging(pattern);
  const fs::path fresh = staging / "new";
  const fs::path old = staging / "old";
  std::error_code ec;
  fs::copy(from, fresh, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  bool ok = !ec;
  if (ok && rename(fresh.c_str(), to.c_str()) != 0) {
    // A folder, or another kind of item, stands at the target: move it aside first, and
    // back when the copy cannot take its place.
    ok = rename(to.c_str(), old.c_str()) == 0;
    if (ok && rename(fresh.c_str(), to.c_str()) != 0) {
      rename(old.c_str(), to.c_str());
      ok = false;
    }
  }
  fs::remove_all(staging, ec);
  return ok;
}

int64_t STD_OBJC_PATH_GetHomeDiskFreeSpace() {
  long long total = 0;
  long long available = 0;
  const std::string home = qxp::HomeFolder();
  struct statvfs vfs;
  if (!home.empty() && statvfs(home.c_str(), &vfs) == 0) {
    total = static_cast<long long>(vfs.f_blocks) * static_cast<long long>(vfs.f_frsize);
    available = static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
  }
  qxp::ConsoleLog("磁盘大小：%lld B", total);
  qxp::ConsoleLog("磁盘大小：%.2f GB", GigaBytes(total));
  qxp::ConsoleLog("可用空间：%lld B", available);
  qxp::ConsoleLog("可用空间：%.2f GB", GigaBytes(available));
  return available / 1024;
}

std::string STD_OBJC_GetCurrentAppPath() { return qxp::ExecutablePath(); }

std::string toString(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}

std::string toString(const std::optional<std::string>& text) {
  return text ? *text : std::string();
}
