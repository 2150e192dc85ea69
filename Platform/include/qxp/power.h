// Power-management assertions (IOKit's on the original platform): asking the system to keep
// the display or the machine awake.
#pragma once

#include <cstdint>
#include <string>

namespace qxp {

using PowerAssertionID = uint32_t;

constexpr int kPowerSuccess = 0;
constexpr uint32_t kPowerAssertionLevelOn = 255;

// Asks for an assertion of `type` (e.g. "NoDisplaySleepAssertion") at `level`, with `name`
// as the reason shown to the user. On success returns kPowerSuccess and stores a non-zero
// identifier in `*id` (when `id` is not null); on failure returns a non-zero status and
// leaves `*id` alone. On Linux the request is recorded and succeeds; nothing is held.
// Any thread.
int PowerAssertionCreateWithName(const std::string& type, uint32_t level, const std::string& name,
                                 PowerAssertionID* id);

}  // namespace qxp
