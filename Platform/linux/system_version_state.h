// Internal to the platform layer: the version a test set in place of the system's own.
#pragma once

#include <mutex>
#include <optional>

#include "qxp/system_version.h"

namespace qxp::internal {

struct SystemVersionOverride {
  bool set = false;
  std::optional<SystemVersion> version;
};

// The one override, guarded by SystemVersionMutex(). Never destroyed.
SystemVersionOverride& SystemVersionState();
std::mutex& SystemVersionMutex();

}  // namespace qxp::internal
