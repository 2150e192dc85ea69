// Test helpers over the device simulator, for test programs that run whole in one process as
// well as one test per process.
#pragma once

#include <gtest/gtest.h>

#include "fresh_process.h"
#include "qxp/run_loop.h"
#include "qxp_testing/device_sim.h"

namespace qxtest {

// Runs what the current thread's loop has queued, until nothing is left.
inline void PumpLoop() {
  while (qxp::RunLoop::Current()->RunPending() > 0) {
  }
}

// A test that starts and ends with a fresh simulator: no device, rule, service or journal
// entry from an earlier test, and no notification of one still queued on this thread.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { Fresh(); }

 private:
  static void Fresh() {
    qxp::testing::DeviceSim::Reset();
    PumpLoop();  // queued notifications of the old devices are dropped here
  }
};

}  // namespace qxtest
