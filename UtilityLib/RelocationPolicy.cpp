#include "RelocationPolicy.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qxp/files.h"

namespace relocation {
namespace {

enum class CopyRootState { kMissing, kOurs, kForeign };

CopyRootState InspectCopyRoot() {
  struct stat info {};
  if (lstat(kCopyRoot, &info) != 0)
    return errno == ENOENT ? CopyRootState::kMissing : CopyRootState::kForeign;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return CopyRootState::kForeign;
  return CopyRootState::kOurs;
}

}  // namespace

const char kCopyRoot[] = "/tmp/Backup";

bool IsBackupName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool IsBackupName(const char* name) { return name != nullptr && IsBackupName(std::string(name)); }

bool PrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  return (info.st_mode & 0077) == 0 || chmod(path.c_str(), 0700) == 0;
}

bool PrepareCopyRoot() {
  return InspectCopyRoot() != CopyRootState::kForeign && PrivateFolder(kCopyRoot);
}

bool RemoveCopyRoot() {
  switch (InspectCopyRoot()) {
    case CopyRootState::kMissing:
      return true;
    case CopyRootState::kForeign:
      return false;
    case CopyRootState::kOurs:
      break;
  }
  return qxp::RemoveTree(kCopyRoot);
}

}  // namespace relocation
