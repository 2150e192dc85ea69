// CAndroidDeviceListen on the simulated USB bus, with the device database built from
// Tests/fixtures/device_data.sql beside a pretend executable.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../database/device_data_fixture.h"
#include "AndroidDeviceListen.h"
#include "IBaseDevice.h"
#include "device_sim_test.h"
#include "qxp/dispatch.h"
#include "qxp/usb.h"
#include "qxp_testing/usb_sim.h"

namespace {

using qxp::testing::SimUsbBus;
using qxp::testing::SimUsbDevice;

struct Report {
  int event;
  DeviceModeEnum mode;
  void* handle;
  void* user;
  std::string name, serial, uuid, brand;
  std::thread::id thread;
  std::string queue;  // label of the queue the report ran on, "" for none
};

// Keeps what each report carried and destroys the record, as its receiver must.
class RecordingCallback : public CDeviceConnectCallBack {
 public:
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
    qxp::SerialQueue* q = qxp::SerialQueue::Current();
    Report r{event,
             record->GetDeviceModel(),
             record->GetDeviceHandle(),
             user,
             record->GetDeviceName(),
             record->GetDeviceSerial(),
             record->GetDeviceUUID(),
             record->GetDeviceBrandName(),
             std::this_thread::get_id(),
             q ? q->Label() : ""};
    delete record;
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(r);
    return 0;
  }
  std::vector<Report> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(reports_);
  }

 private:
  std::mutex mutex_;
  std::vector<Report> reports_;
};

uint32_t MasterPortNumber() {
  uint32_t port = 0;
  qxp::UsbGetMasterPort(&port);
  return port;
}

// The listener's USB registrations (and the callback they carry) last for the process, so
// each test runs in a process of its own, also when the whole program runs in one.
class AndroidListenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.BuildFromFixture();
    data_.BecomeExecutableFolder();
  }
  qxtest::DeviceDataFolder data_;
  SimUsbBus bus_;
  RecordingCallback callback_;
};

TEST_F(AndroidListenTest, StartUpReportsAttachedPhonesOnTheCallingThread) {
  auto body = [&] {
    bus_.Attach({"Pixel 7", "ABC123", "Pixel 7", "Google", 0x18d1, 0x4ee7});
    bus_.Attach({"HTC One", "HT1", std::nullopt, std::nullopt, 0x0bb4, 0x0c02});
    bus_.Attach({"Gadget", "G1", std::nullopt, std::nullopt, 0x1234, 0x5678});  // not a phone
    bus_.Attach({"iPhone", "APPLE1", "iPhone", "Apple Inc.", 0x05ac, 0x12a8});
    bus_.Attach({"USB Receiver", "R1", std::nullopt, std::nullopt, 0x18d1, 0x4ee7});
    const std::string port = std::to_string(MasterPortNumber());

    CAndroidDeviceListen listener;
    EXPECT_EQ(listener.mpDeviceCallBack, nullptr);
    EXPECT_EQ(listener.mpUseData, nullptr);
    int user = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(listener.StartListen(&callback_, &user), 0);
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout(),
        "masterPort = " + port +
            " \n"
            "Attached ...\n"
            "Devicename=Pixel 7,VID=0x18d1,PID=0x4ee7,Product=Pixel 7,Vendro=Google,"
            "Serial=ABC123\n"
            "Devicename=HTC One,VID=0x0bb4,PID=0x0c02,Product=(null),Vendro=(null),Serial=HT1\n"
            "Devicename=Gadget,VID=0x1234,PID=0x5678,Product=(null),Vendro=(null),Serial=G1\n"
            "Removed ...\n");
    EXPECT_EQ(listener.mpDeviceCallBack, &callback_);
    EXPECT_EQ(listener.mpUseData, &user);

    std::vector<Report> reports = callback_.Take();
    ASSERT_EQ(reports.size(), 2u);
    for (const Report& r : reports) {
      EXPECT_EQ(r.event, DeviceConnectedEnum);
      EXPECT_EQ(r.mode, AndroidDeviceEnum);
      EXPECT_EQ(r.handle, nullptr);
      EXPECT_EQ(r.user, nullptr);  // the listener's user data is never passed on
      EXPECT_EQ(r.thread, std::this_thread::get_id());
      EXPECT_EQ(r.queue, "");
    }
    EXPECT_EQ(reports[0].name, "Pixel 7");
    EXPECT_EQ(reports[0].serial, "ABC123");
    EXPECT_EQ(reports[0].uuid, "ABC123");
    EXPECT_EQ(reports[0].brand, "Google");
    EXPECT_EQ(reports[1].name, "HTC One");
    EXPECT_EQ(reports[1].brand, "Apple");  // no vendor name: the record's initial brand
    EXPECT_EQ(bus_.QueueLabels(), std::vector<std::string>{"androidQueue"});
  };
  QX_IN_FRESH_PROCESS(body());
}

struct PlugCase {
  const char* what;
  SimUsbDevice device;
  const char* attachLine;  // device line at arrival, "" for none
  bool connects;           // a connect report at arrival
  const char* removeLine;  // device line at removal, "" for none (then no disconnect report)
};

TEST_F(AndroidListenTest, HotPlugFollowsTheCandidateTestOnTheQueue) {
  auto body = [&] {
    CAndroidDeviceListen listener;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(listener.StartListen(&callback_, nullptr), 0);
    ::testing::internal::GetCapturedStdout();

    const PlugCase cases[] = {
        {"phone",
         {"Pixel", "P1", "Pixel", "Google", 0x18d1, 0x4ee7},
         "Devicename=Pixel,VID=0x18d1,PID=0x4ee7,Product=Pixel,Vendro=Google,Serial=P1\n",
         true,
         "Devicename=Pixel,PID=0x4ee7\n"},
        {"name with USB", {"USB Receiver", "R", {}, {}, 0x18d1, 0x4ee7}, "", false, ""},
        {"name with VMware", {"VMware Virtual Hub", "V", {}, {}, 0x18d1, 0x4ee7}, "", false, ""},
        {"name with Bluetooth", {"Bluetooth Radio", "B", {}, {}, 0x18d1, 0x4ee7}, "", false, ""},
        {"name with mouse", {"optical mouse", "M", {}, {}, 0x18d1, 0x4ee7}, "", false, ""},
        {"name with keyboard", {"Apple keyboard", "K", {}, {}, 0x18d1, 0x4ee7}, "", false, ""},
        {"'Mouse' is not 'mouse'",
         {"Mouse Phone", "MP", {}, {}, 0x18d1, 0x4ee7},
         "Devicename=Mouse Phone,VID=0x18d1,PID=0x4ee7,Product=(null),Vendro=(null),Serial=MP\n",
         true,
         "Devicename=Mouse Phone,PID=0x4ee7\n"},
        {"name not UTF-8", {"Phone \xc3(", "U", {}, {}, 0x18d1, 0x4ee7}, "", false, ""},
        {"no serial", {"Pixel", std::nullopt, {}, {}, 0x18d1, 0x4ee7}, "", false, ""},
        {"no vendor id", {"Pixel", "NV", {}, {}, std::nullopt, 0x4ee7}, "", false, ""},
        {"no product id", {"Pixel", "NP", {}, {}, 0x18d1, std::nullopt}, "", false, ""},
        {"Apple vendor", {"iPad", "A1", "iPad", "Apple Inc.", 0x05ac, 0x12ab}, "", false, ""},
        {"unknown ids: no record, but removal is reported",
         {"Gadget", "G", {}, {}, 0x1234, 0x0001},
         "Devicename=Gadget,VID=0x1234,PID=0x0001,Product=(null),Vendro=(null),Serial=G\n",
         false,
         "Devicename=Gadget,PID=0x0001\n"},
        {"ids with the high bit set",
         {"High", "H", {}, {}, 0x8087, 0x9001},
         "Devicename=High,VID=0x8087,PID=0x9001,Product=(null),Vendro=(null),Serial=H\n",
         true,
         "Devicename=High,PID=0x9001\n"},
    };
    for (const PlugCase& c : cases) {
      SCOPED_TRACE(c.what);
      ::testing::internal::CaptureStdout();
      qxp::UsbObject id = bus_.Attach(c.device);
      bus_.Drain();
      EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                std::string("Attached ...\n") + c.attachLine);
      std::vector<Report> reports = callback_.Take();
      ASSERT_EQ(reports.size(), c.connects ? 1u : 0u);
      if (c.connects) {
        EXPECT_EQ(reports[0].event, DeviceConnectedEnum);
        EXPECT_EQ(reports[0].queue, "androidQueue");
        EXPECT_EQ(reports[0].serial, *c.device.serial);
        EXPECT_EQ(reports[0].user, nullptr);
      }

      ::testing::internal::CaptureStdout();
      bus_.Detach(id);
      bus_.Drain();
      EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                std::string("Removed ...\n") + c.removeLine);
      reports = callback_.Take();
      bool disconnects = *c.removeLine != '\0';
      ASSERT_EQ(reports.size(), disconnects ? 1u : 0u);
      if (disconnects) {
        const Report& r = reports[0];
        EXPECT_EQ(r.event, DeviceDisconnectedEnum);
        EXPECT_EQ(r.queue, "androidQueue");
        EXPECT_EQ(r.mode, AndroidDeviceEnum);
        EXPECT_EQ(r.handle, nullptr);
        EXPECT_EQ(r.user, nullptr);
        EXPECT_EQ(r.name, c.device.name);
        EXPECT_EQ(r.serial, *c.device.serial);
        EXPECT_EQ(r.uuid, *c.device.serial);
      }
    }
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(AndroidListenTest, NoMasterPortGivesMinusOneAndNeverReports) {
  auto body = [&] {
    bus_.Attach({"Pixel", "P1", {}, {}, 0x18d1, 0x4ee7});
    bus_.FailMasterPort(true);
    CAndroidDeviceListen listener;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(listener.StartListen(&callback_, nullptr), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "get masterPort fail\n");
    bus_.FailMasterPort(false);
    bus_.Attach({"Pixel", "P2", {}, {}, 0x18d1, 0x4ee7});
    bus_.Drain();
    EXPECT_TRUE(callback_.Take().empty());
    EXPECT_TRUE(bus_.QueueLabels().empty());
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST(AndroidIds, HexDigitsAndPadding) {
  const struct {
    uint16_t value;
    const char* hex;
    const char* padded;
  } cases[] = {{0, "0", "0000"},         {0x5ac, "5ac", "05ac"}, {0x18d1, "18d1", "18d1"},
               {0x0bb4, "bb4", "0bb4"},  {0xf, "f", "000f"},     {0x8087, "8087", "8087"},
               {0xffff, "ffff", "ffff"}, {0x10, "10", "0010"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(ToHex(c.value), c.hex);
    EXPECT_EQ(FormatVidPid(ToHex(c.value)), c.padded);
  }
  EXPECT_EQ(FormatVidPid(""), "0000");
  EXPECT_EQ(FormatVidPid("12345"), "12345");
}

TEST(AndroidIds, EachThreadKeepsItsOwnHexText) {
  const char* mine = ToHex(0x18d1);
  std::string other;
  std::thread([&other] { other = ToHex(0x5ac); }).join();
  EXPECT_EQ(other, "5ac");
  EXPECT_STREQ(mine, "18d1");  // another thread's conversion did not overwrite it
}

}  // namespace
