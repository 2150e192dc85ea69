// System version on Linux: there is no macOS version to report.
#include "qxp/system_version.h"

#include "system_version_state.h"

namespace qxp {
namespace internal {

SystemVersionOverride& SystemVersionState() {
  static SystemVersionOverride* state = new SystemVersionOverride;
  return *state;
}

std::mutex& SystemVersionMutex() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}

}  // namespace internal

std::optional<SystemVersion> MacSystemVersion() {
  std::lock_guard<std::mutex> lock(internal::SystemVersionMutex());
  const internal::SystemVersionOverride& state = internal::SystemVersionState();
  if (state.set) return state.version;
  return std::nullopt;
}

}  // namespace qxp
