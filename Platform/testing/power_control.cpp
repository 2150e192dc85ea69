/*
 * Gives tests access to the simulated power state behind sim::Power(). Each function locks its
 * mutex for the whole access, and the request list is returned as a copy.
 */
#include "qxp_testing/power_control.h"

#include "sim/power_state.h"

namespace qxp::testing {

std::vector<PowerAssertionRequest> PowerAssertionRequests() {
  std::lock_guard<std::mutex> lock(sim::Power().mutex);
  return sim::Power().requests;
}

void ClearPowerAssertionRequests() {
  std::lock_guard<std::mutex> lock(sim::Power().mutex);
  sim::Power().requests.clear();
}

void SetPowerAssertionResult(int status) {
  std::lock_guard<std::mutex> lock(sim::Power().mutex);
  sim::Power().result = status;
}

}  // namespace qxp::testing
