// Test control of the power assertion: read what was asked, choose the result.
#pragma once

#include <vector>

#include "sim/power_state.h"

namespace qxp::testing {

// One request: type, level and name (the simulation's own record).
using sim::PowerAssertionRequest;

// Every request made so far, oldest first.
std::vector<PowerAssertionRequest> PowerAssertionRequests();
void ClearPowerAssertionRequests();

// The status that later requests return (0 succeeds; anything else fails). Starts at 0.
void SetPowerAssertionResult(int status);

}  // namespace qxp::testing
