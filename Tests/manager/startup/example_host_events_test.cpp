// The example host prints device arrivals and departures: its program runs in-process on the
// simulated USB bus and device framework, then the test delivers later events itself.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "../database/device_data_fixture.h"
#include "qxp/run_loop.h"
#include "qxp_testing/device_sim.h"
#include "qxp_testing/process_overrides.h"
#include "qxp_testing/usb_sim.h"

int qx_example_host_main(int argc, char** argv);

namespace {

bool Has(const std::string& out, const std::string& line) {
  return out.find(line) != std::string::npos;
}

TEST(ExampleHostEvents, PrintsArrivalsAndDepartures) {
  qxtest::DeviceDataFolder data;
  data.BuildFromFixture();
  data.BecomeExecutableFolder();
  // The host's log file goes below a private home.
  setenv("HOME", data.Folder().c_str(), 1);
  qxp::testing::OverrideHomeFolder(data.Folder());

  qxp::testing::SimUsbBus usb;
  usb.Attach({"Pixel 7", "PIX1", "Pixel 7", "Google", 0x18d1, 0x4ee7});
  qxp::testing::DeviceSpec spec;
  spec.services["com.apple.afc"] = {};
  qxp::AMDeviceRef iphone = qxp::testing::DeviceSim::Attach(spec);

  // "--listen --seconds 0": start up, then stop at once without waiting for anything. The
  // host keeps the USB layer this test chose, the simulated bus.
  char arg0[] = "qx_example_host", arg1[] = "--listen", arg2[] = "--seconds", arg3[] = "0";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(qx_example_host_main(4, argv), 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Has(out, "CreateDeviceManager: 0\n")) << out;
  EXPECT_TRUE(Has(out, "StartListen: 0\n")) << out;
  EXPECT_TRUE(Has(out,
                  "event connected: Android device name=\"Pixel 7\" serial=\"PIX1\" "
                  "brand=\"Google\" connected=yes\n"))
      << out;

  // The host's callback stays registered: later events are printed as they are delivered.
  ::testing::internal::CaptureStdout();
  qxp::RunLoop::Current()->RunPending();  // the iOS arrival queued on this thread's loop
  qxp::UsbObject galaxy = usb.Attach({"Galaxy", "GAL1", {}, "Samsung", 0x0bb4, 0x0c02});
  usb.Drain();
  qxp::testing::DeviceSim::Detach(iphone);
  qxp::RunLoop::Current()->RunPending();
  usb.Detach(galaxy);
  usb.Drain();
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Has(out, "event connected: iOS device name=")) << out;
  EXPECT_TRUE(Has(out, "event disconnected: iOS device name=")) << out;
  EXPECT_TRUE(Has(out,
                  "event connected: Android device name=\"Galaxy\" serial=\"GAL1\" "
                  "brand=\"Samsung\" connected=yes\n"))
      << out;
  EXPECT_TRUE(Has(out,
                  "event disconnected: Android device name=\"Galaxy\" serial=\"GAL1\" "
                  "brand=\"Samsung\" connected=no\n"))
      << out;
}

}  // namespace
