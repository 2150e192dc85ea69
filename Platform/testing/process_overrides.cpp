// Test controls: overrides of the process facts and of the process table.
#include "qxp_testing/process_overrides.h"

#include "../linux/hooks.h"

namespace qxp::testing {
namespace {

// Stores one override under the shared mutex, with the pointer to member choosing the field. An
// empty optional or function is stored like any other value.
template <typename Member, typename Value>
void Set(Member member, Value value) {
  std::lock_guard<std::mutex> lock(internal::OverridesMutex());
  internal::Overrides().*member = std::move(value);
}

}  // namespace

void OverrideExecutablePath(std::optional<std::string> path) {
  Set(&internal::ProcessOverrides::executablePath, std::move(path));
}

void OverrideBundleFolder(std::optional<std::string> folder) {
  Set(&internal::ProcessOverrides::bundleFolder, std::move(folder));
}

void OverrideHomeFolder(std::optional<std::string> folder) {
  Set(&internal::ProcessOverrides::homeFolder, std::move(folder));
}

void OverrideLoginName(std::optional<std::string> name) {
  Set(&internal::ProcessOverrides::loginName, std::move(name));
}

// A null version or name is itself a valid override here, so the separate osInfoSet flag marks the
// override as active. The three fields change under one lock, which separate Set calls would not
// give: a reader holding the mutex never sees a new version beside an old name.
void OverrideOsInfo(std::optional<std::string> version, std::optional<std::string> name) {
  std::lock_guard<std::mutex> lock(internal::OverridesMutex());
  internal::ProcessOverrides& o = internal::Overrides();
  o.osInfoSet = true;
  o.osVersion = std::move(version);
  o.osName = std::move(name);
}

// Drops the flag and both values together, under the same lock.
void ClearOsInfoOverride() {
  std::lock_guard<std::mutex> lock(internal::OverridesMutex());
  internal::ProcessOverrides& o = internal::Overrides();
  o.osInfoSet = false;
  o.osVersion.reset();
  o.osName.reset();
}

void SetProcessTableProvider(std::function<bool(std::vector<ProcessEntry>&)> provider) {
  Set(&internal::ProcessOverrides::processTable, std::move(provider));
}

}  // namespace qxp::testing
