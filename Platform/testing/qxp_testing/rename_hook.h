// Test control: a hook in front of the platform's no-replace rename.
#pragma once

#include <functional>
#include <string>

namespace qxp::testing {

// While an object lives, `hook` runs at the start of every qxp::RenameNoReplace call, on the
// caller's thread, with the call's two paths. It may change the file system (an entry that
// appears at the target meanwhile); a result other than 0 makes the call fail with that errno
// value (EXDEV: the two paths lie on different volumes) without renaming anything.
// One object at a time.
class RenameHook {
 public:
  using Hook = std::function<int(const std::string& from, const std::string& to)>;
  explicit RenameHook(Hook hook);
  ~RenameHook();
  RenameHook(const RenameHook&) = delete;
  RenameHook& operator=(const RenameHook&) = delete;
};

}  // namespace qxp::testing
