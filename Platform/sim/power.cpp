// Simulated power assertions: every request is recorded; the result is what a test chose.
#include "sim/power_state.h"

namespace qxp::sim {

PowerState& Power() {
  static PowerState* s = new PowerState;  // never destroyed
  return *s;
}

}  // namespace qxp::sim

namespace qxp {

int PowerAssertionCreateWithName(const std::string& type, uint32_t level, const std::string& name,
                                 PowerAssertionID* id) {
  sim::PowerState& s = sim::Power();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.requests.push_back({type, level, name});
  if (s.result != kPowerSuccess) return s.result;
  if (id != nullptr) *id = s.nextId;
  ++s.nextId;
  return kPowerSuccess;
}

}  // namespace qxp
