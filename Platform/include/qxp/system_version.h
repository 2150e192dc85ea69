// The running system's version, as the original platform's Gestalt selectors "sys1", "sys2"
// and "sys3" report it.
#pragma once

#include <optional>

namespace qxp {

struct SystemVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// The running macOS version; nullopt when the system is not macOS (always on Linux, unless
// a test set a version). Any thread.
std::optional<SystemVersion> MacSystemVersion();

}  // namespace qxp
