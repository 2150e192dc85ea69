// File-system calls that POSIX lacks, on Linux.
#include "qxp/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files_state.h"
#include "hook_slot.h"

namespace qxp {
namespace {

internal::HookSlot<internal::RenameHook>& Hook() {
  static auto* slot = new internal::HookSlot<internal::RenameHook>;
  return *slot;
}

}  // namespace

namespace internal {

void SetRenameHook(RenameHook hook) { Hook().Set(std::move(hook)); }

}  // namespace internal

bool RenameNoReplace(const std::string& from, const std::string& to) {
  // The test's hook runs outside the slot's lock: it may act on the file system.
  if (std::shared_ptr<internal::RenameHook> hook = Hook().Get()) {
    if (const int injected = (*hook)(from, to)) {
      errno = injected;
      return false;
    }
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: claim the name with a call that fails when it is taken.
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    if (link(from.c_str(), to.c_str()) != 0) return false;
    if (unlink(from.c_str()) == 0) return true;
    int saved = errno;
    unlink(to.c_str());
    errno = saved;
    return false;
  }
  // A folder: an empty placeholder first, which rename then replaces (and which it refuses
  // to replace once someone put an entry into it).
  if (mkdir(to.c_str(), 0700) != 0) return false;
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  int saved = errno;
  rmdir(to.c_str());
  errno = saved;
  return false;
}

}  // namespace qxp
