// Test control: the system version that MacSystemVersion() reports.
#pragma once

#include <optional>

#include "qxp/system_version.h"

namespace qxp::testing {

// Makes MacSystemVersion() return exactly `version` (nullopt: "not macOS") until
// ClearSystemVersionOverride() restores the system's own answer.
void OverrideSystemVersion(std::optional<SystemVersion> version);
void ClearSystemVersionOverride();

}  // namespace qxp::testing
