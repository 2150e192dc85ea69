// Internal to the platform layer: the simulated power assertions' state, shared by the
// simulation and its test control (which hands the requests over as
// qxp::testing::PowerAssertionRequest).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "qxp/power.h"

namespace qxp::sim {

// One request the simulation recorded.
struct PowerAssertionRequest {
  std::string type;
  uint32_t level;
  std::string name;
};

struct PowerState {
  std::mutex mutex;
  std::vector<PowerAssertionRequest> requests;
  int result = qxp::kPowerSuccess;
  qxp::PowerAssertionID nextId = 1;
};

PowerState& Power();

}  // namespace qxp::sim
