// Internal to the platform layer: the simulated power assertions' state, shared by the
// simulation and its test control.
#pragma once

#include <mutex>
#include <vector>

#include "qxp/power.h"
#include "qxp_testing/power_control.h"

namespace qxp::sim {

struct PowerState {
  std::mutex mutex;
  std::vector<qxp::testing::PowerAssertionRequest> requests;
  int result = qxp::kPowerSuccess;
  qxp::PowerAssertionID nextId = 1;
};

PowerState& Power();

}  // namespace qxp::sim
