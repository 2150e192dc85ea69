// Test controls for the process-information and process-table facilities. Each override
// holds until it is set again; nullopt (or an empty function) restores the real value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qxp/process_table.h"

namespace qxp::testing {

void OverrideExecutablePath(std::optional<std::string> path);
void OverrideBundleFolder(std::optional<std::string> folder);
void OverrideHomeFolder(std::optional<std::string> folder);
void OverrideLoginName(std::optional<std::string> name);

// Makes OsVersionString() and OsName() return exactly these values (nullopt included)
// until ClearOsInfoOverride().
void OverrideOsInfo(std::optional<std::string> version, std::optional<std::string> name);
void ClearOsInfoOverride();

// Replaces the kernel's table by what `provider` fills in (its result is ReadProcessTable's).
void SetProcessTableProvider(std::function<bool(std::vector<ProcessEntry>&)> provider);

}  // namespace qxp::testing
