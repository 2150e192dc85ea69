// Test control of the power assertion: read what was asked, choose the result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxp::testing {

struct PowerAssertionRequest {
  std::string type;
  uint32_t level;
  std::string name;
};

// Every request made so far, oldest first.
std::vector<PowerAssertionRequest> PowerAssertionRequests();
void ClearPowerAssertionRequests();

// The status that later requests return (0 succeeds; anything else fails). Starts at 0.
void SetPowerAssertionResult(int status);

}  // namespace qxp::testing
