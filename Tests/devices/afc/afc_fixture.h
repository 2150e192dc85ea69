// A device with the three plain AFC services on one in-memory tree, and its device object.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AFCDirectoryAccess.h"
#include "AMDevice.h"
#include "device_sim_test.h"
#include "qxp_testing/device_sim.h"

class AfcFixture : public qxtest::SimTest {
 protected:
  void SetUp() override {
    qxtest::SimTest::SetUp();
    tree = std::make_shared<qxp::testing::AfcTree>();
    qxp::testing::DeviceSpec spec;
    for (const char* name : {"com.apple.afc", "com.apple.afc2", "com.apple.crashreportcopymobile"})
      spec.services[name].afc = tree;
    handle = qxp::testing::DeviceSim::Attach(spec);
    device = AMDevice::deviceFrom(handle);
    ASSERT_NE(device, nullptr);
    dir = device->newAFCMediaDirectory();
    ASSERT_NE(dir, nullptr);
    qxp::testing::DeviceSim::ClearJournal();
  }
  void TearDown() override {
    dir.reset();
    qxtest::SimTest::TearDown();
  }

  // How often the framework function was called (and answered 0) since the last ClearJournal.
  static size_t Calls(const std::string& function) { return Count(function, false); }
  static size_t Answered(const std::string& function) { return Count(function, true); }
  static size_t Count(const std::string& function, bool succeeded) {
    auto calls = qxp::testing::DeviceSim::Journal();
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
      return c.function == function && (!succeeded || c.status == 0);
    }));
  }

  std::shared_ptr<qxp::testing::AfcTree> tree;
  qxp::AMDeviceRef handle = nullptr;
  std::shared_ptr<AMDevice> device;
  std::unique_ptr<AFCMediaDirectory> dir;
};
