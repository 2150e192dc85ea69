// Test control: the reported system version.
#include "qxp_testing/system_version.h"

#include "../linux/system_version_state.h"

namespace qxp::testing {

void OverrideSystemVersion(std::optional<SystemVersion> version) {
  std::lock_guard<std::mutex> lock(internal::SystemVersionMutex());
  internal::SystemVersionState() = {true, version};
}

void ClearSystemVersionOverride() {
  std::lock_guard<std::mutex> lock(internal::SystemVersionMutex());
  internal::SystemVersionState() = {};
}

}  // namespace qxp::testing
