// Internal to the platform layer: the hook a test put in front of RenameNoReplace. Product
// code never includes this header.
#pragma once

#include <functional>
#include <string>

namespace qxp::internal {

// Called at the start of every RenameNoReplace, on the caller's thread and outside any lock,
// with its two paths; a result other than 0 makes the call fail with that errno value
// without renaming anything.
using RenameHook = std::function<int(const std::string& from, const std::string& to)>;

// Replaces the hook (an empty function removes it).
void SetRenameHook(RenameHook hook);

}  // namespace qxp::internal
