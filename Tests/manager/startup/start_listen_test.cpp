// The manager's StartListen with both live-device listeners on the simulated layers, and the
// device checks IsValidBaseDevice, IsTrustBaseDevice and IsValidDevice.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../database/device_data_fixture.h"
#include "BaseDevice.h"
#include "DeviceManager.h"
#include "device_sim_test.h"
#include "qxp/dispatch.h"
#include "qxp/run_loop.h"
#include "qxp_testing/device_sim.h"
#include "qxp_testing/usb_sim.h"

namespace {

using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using qxp::testing::SimUsbBus;

struct Event {
  int event;
  IBaseDevice* record;
  void* user;
  std::string serial;
  std::thread::id thread;
  std::string queue;
};

// The application's callback: keeps every event. Records forwarded with a disconnect belong
// to the application alone; the test destroys them in TearDown.
class AppCallback : public CDeviceConnectCallBack {
 public:
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
    qxp::SerialQueue* q = qxp::SerialQueue::Current();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({event, record, user, record->GetDeviceSerial(), std::this_thread::get_id(),
                       q ? q->Label() : ""});
    return 0;
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<Event> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> taken = std::move(events_);
    events_.clear();
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

DeviceSpec UsableDevice() {
  DeviceSpec spec;
  spec.lockdown[""]["DeviceName"] = PlistValue(std::string("Test iPhone"));
  spec.lockdown[""]["UniqueDeviceID"] = PlistValue(std::string("00008030-TEST"));
  spec.services["com.apple.afc"] = {};
  return spec;
}

// Listening lasts for the life of the process (the listeners and their callbacks are never
// released), so each test that starts it runs in a process of its own, also when the whole
// program runs in one (QX_IN_FRESH_PROCESS).
class StartListenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.BuildFromFixture();
    data_.BecomeExecutableFolder();
    manager_ = CDeviceManager::GetInstance();
  }
  void TearDown() override {
    for (IBaseDevice* r : owned_) delete r;
  }
  // Delivers the iOS notifications queued for this thread and the Android ones on the queue.
  void Pump() {
    qxp::RunLoop::Current()->RunPending();
    usb_.Drain();
  }
  // Starts listening and returns what it printed.
  std::string Start(CDeviceConnectCallBack* callback, void* user, int* result) {
    ::testing::internal::CaptureStdout();
    *result = manager_->StartListen(callback, user);
    return ::testing::internal::GetCapturedStdout();
  }
  void Own(IBaseDevice* record) { owned_.push_back(record); }

  qxtest::DeviceDataFolder data_;
  SimUsbBus usb_;
  AppCallback app_;
  IDeviceManager* manager_ = nullptr;
  std::vector<IBaseDevice*> owned_;
};

const qxp::testing::SimUsbDevice kPhone{"Pixel 7", "PIX1", "Pixel 7", "Google", 0x18d1, 0x4ee7};

TEST_F(StartListenTest, NullCallbackStartsNothing) {
  auto body = [&] {
    usb_.Attach(kPhone);
    int user = 0;
    int result = -9;
    EXPECT_EQ(Start(nullptr, &user, &result), "");
    EXPECT_EQ(result, 0);
    auto* m = static_cast<CDeviceManager*>(manager_);
    EXPECT_EQ(m->mpUseData, nullptr);
    EXPECT_EQ(m->mpConnectCallBack, nullptr);
    EXPECT_EQ(m->mpAndroidDeviceListen, nullptr);
    EXPECT_TRUE(usb_.QueueLabels().empty());
    EXPECT_EQ(DeviceSim::Subscriptions(), 0);
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(StartListenTest, ReportsBothKindsOfDeviceAsTheyComeAndGo) {
  auto body = [&] {
    usb_.Attach(kPhone);
    int user = 0;
    int result = -9;
    std::string out = Start(&app_, &user, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("Devicename=Pixel 7,VID=0x18d1"), std::string::npos) << out;

    // The attached phone: during the call, on this thread, with a null user pointer.
    std::vector<Event> events = app_.Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, DeviceConnectedEnum);
    EXPECT_EQ(events[0].record->GetDeviceModel(), AndroidDeviceEnum);
    EXPECT_EQ(events[0].serial, "PIX1");
    EXPECT_EQ(events[0].user, nullptr);
    EXPECT_EQ(events[0].thread, std::this_thread::get_id());
    IBaseDevice* phone = events[0].record;
    EXPECT_EQ(usb_.QueueLabels(), std::vector<std::string>{"androidQueue"});
    auto* m = static_cast<CDeviceManager*>(manager_);
    EXPECT_EQ(m->mpUseData, &user);
    EXPECT_EQ(m->mpDeviceCallBack, &app_);
    EXPECT_NE(m->mpAndroidDeviceListen, nullptr);

    // An iOS device: on this thread's run loop, with the user pointer given.
    qxp::AMDeviceRef iphone = DeviceSim::Attach(UsableDevice());
    qxp::testing::SimUsbDevice second{"Galaxy", "GAL1", {}, "Samsung", 0x0bb4, 0x0c02};
    qxp::UsbObject hotPlugged = usb_.Attach(second);
    Pump();
    events = app_.Take();
    ASSERT_EQ(events.size(), 2u);
    const Event& ios = events[0].record->GetDeviceModel() == iOSDeviceEnum ? events[0] : events[1];
    const Event& android = &ios == &events[0] ? events[1] : events[0];
    EXPECT_EQ(ios.event, DeviceConnectedEnum);
    EXPECT_EQ(ios.user, &user);
    EXPECT_NE(ios.record->GetDeviceHandle(), nullptr);
    EXPECT_EQ(ios.thread, std::this_thread::get_id());
    EXPECT_EQ(android.event, DeviceConnectedEnum);
    EXPECT_EQ(android.serial, "GAL1");
    EXPECT_EQ(android.queue, "androidQueue");
    EXPECT_EQ(android.user, nullptr);
    IBaseDevice* iosRecord = ios.record;
    IBaseDevice* galaxy = android.record;

    // Departures forward the records given at arrival, flagged disconnected.
    DeviceSim::Detach(iphone);
    usb_.Detach(hotPlugged);
    Pump();
    events = app_.Take();
    ASSERT_EQ(events.size(), 2u);
    for (const Event& e : events) {
      EXPECT_EQ(e.event, DeviceDisconnectedEnum);
      EXPECT_FALSE(e.record->GetisDeviceConnected());
      Own(e.record);
    }
    EXPECT_TRUE((events[0].record == iosRecord && events[1].record == galaxy) ||
                (events[0].record == galaxy && events[1].record == iosRecord));
    EXPECT_EQ(m->mDeviceList, std::vector<IBaseDevice*>{phone});
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(StartListenTest, SecondStartDoublesAndroidReportsButNotIosOnes) {
  auto body = [&] {
    qxp::UsbObject phone = usb_.Attach(kPhone);
    int user = 0;
    int result = -9;
    Start(&app_, &user, &result);
    Start(&app_, nullptr, &result);
    EXPECT_EQ(result, 0);
    auto* m = static_cast<CDeviceManager*>(manager_);
    EXPECT_EQ(m->mpUseData, &user);  // a null user pointer keeps the earlier one
    EXPECT_EQ(DeviceSim::Subscriptions(), 1);
    EXPECT_EQ(usb_.QueueLabels(), (std::vector<std::string>{"androidQueue", "androidQueue"}));

    // The phone already attached is reported again by the second listener.
    std::vector<Event> events = app_.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].serial, "PIX1");
    EXPECT_EQ(events[1].serial, "PIX1");
    EXPECT_NE(events[0].record, events[1].record);
    IBaseDevice* earlier = events[0].record;
    IBaseDevice* later = events[1].record;

    // The new iOS listener replaced the old one: one report, with the new (null) user pointer.
    qxp::AMDeviceRef iphone = DeviceSim::Attach(UsableDevice());
    Pump();
    events = app_.Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].user, nullptr);
    DeviceSim::Detach(iphone);
    Pump();
    events = app_.Take();
    ASSERT_EQ(events.size(), 1u);
    Own(events[0].record);

    // The phone leaves: both listeners report; the first removal takes both records off the
    // list and forwards the later one, the second finds nothing left.
    usb_.Detach(phone);
    Pump();
    events = app_.Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, DeviceDisconnectedEnum);
    EXPECT_EQ(events[0].record, later);
    Own(later);
    EXPECT_FALSE(earlier->GetisDeviceConnected());
    Own(earlier);  // taken off the list, never forwarded again: the application's alone
    EXPECT_TRUE(m->mDeviceList.empty());
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(StartListenTest, NoUsbBusStillReturnsZeroAndIosStillWorks) {
  auto body = [&] {
    usb_.FailMasterPort(true);
    int result = -9;
    std::string out = Start(&app_, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("get masterPort fail\n"), std::string::npos) << out;
    qxp::AMDeviceRef iphone = DeviceSim::Attach(UsableDevice());
    Pump();
    std::vector<Event> events = app_.Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].record->GetDeviceModel(), iOSDeviceEnum);
    DeviceSim::Detach(iphone);
    Pump();
    for (const Event& e : app_.Take()) Own(e.record);
  };
  QX_IN_FRESH_PROCESS(body());
}

// A sibling module's device object: GetBaseDevice writes the given record, or nothing.
class FakeDevice : public IDevice {
 public:
  FakeDevice(IBaseDevice* record, bool writes) : record_(record), writes_(writes) {}
  void ModuleSlot0() override {}
  void ModuleSlot1() override {}
  void ModuleSlot2() override {}
  void ModuleSlot3() override {}
  void ModuleSlot4() override {}
  void ModuleSlot5() override {}
  void ModuleSlot6() override {}
  int GetBaseDevice(IBaseDevice** record) override {
    if (writes_) *record = record_;
    return 0;
  }

 private:
  IBaseDevice* record_;
  bool writes_;
};

TEST_F(StartListenTest, ChecksMapTheDeviceAnswersToResultCodes) {
  auto body = [&] {
    int result = 0;
    Start(&app_, nullptr, &result);
    DeviceSpec passcode = UsableDevice();
    passcode.services["com.apple.afc"].startStatus = 0xe8000007;  // passcode needed: not usable
    DeviceSpec untrusted = UsableDevice();
    untrusted.validateStatus = 0xe800002d;
    qxp::AMDeviceRef good = DeviceSim::Attach(UsableDevice());
    qxp::AMDeviceRef locked = DeviceSim::Attach(passcode);
    qxp::AMDeviceRef doubting = DeviceSim::Attach(untrusted);
    Pump();
    std::vector<Event> events = app_.Take();
    ASSERT_EQ(events.size(), 3u);

    CBaseDevice android(nullptr, AndroidDeviceEnum);
    CBaseDevice backup(nullptr, iTunesBackupEnum);
    const struct {
      const char* what;
      IBaseDevice* record;
      int valid;
      int trusted;
    } cases[] = {
        {"null", nullptr, DeviceNullEnum, DeviceNullEnum},
        {"Android record", &android, DeviceNoHandleEnum, DeviceNoHandleEnum},
        {"backup record", &backup, DeviceNoHandleEnum, DeviceNoHandleEnum},
        {"usable, trusted", events[0].record, DeviceOKEnum, DeviceOKEnum},
        {"file service refused", events[1].record, DeviceInvalidEnum, DeviceOKEnum},
        {"pairing not valid", events[2].record, DeviceOKEnum, DeviceUntrustedEnum},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(manager_->IsValidBaseDevice(c.record), c.valid) << c.what;
      EXPECT_EQ(manager_->IsTrustBaseDevice(c.record), c.trusted) << c.what;
    }

    // IsValidDevice asks the device object for its record.
    FakeDevice ofGood(events[0].record, true), ofAndroid(&android, true), silent(nullptr, false);
    EXPECT_EQ(manager_->IsValidDevice(nullptr), DeviceNullEnum);
    EXPECT_EQ(manager_->IsValidDevice(&silent), DeviceNullEnum);
    EXPECT_EQ(manager_->IsValidDevice(&ofAndroid), DeviceNoHandleEnum);
    EXPECT_EQ(manager_->IsValidDevice(&ofGood), DeviceOKEnum);
    EXPECT_EQ(manager_->Eject(&ofGood), 0);
    EXPECT_EQ(manager_->Eject(nullptr), 0);
    EXPECT_EQ(manager_->StopListen(), 0);
    manager_->InstallAndriodDriver(nullptr);

    // The record forwarded with the disconnect event has lost its device.
    DeviceSim::Detach(good);
    DeviceSim::Detach(locked);
    DeviceSim::Detach(doubting);
    Pump();
    events = app_.Take();
    ASSERT_EQ(events.size(), 3u);
    for (const Event& e : events) {
      EXPECT_EQ(manager_->IsValidBaseDevice(e.record), DeviceInvalidEnum);
      EXPECT_EQ(manager_->IsTrustBaseDevice(e.record), DeviceUntrustedEnum);
      Own(e.record);
    }
  };
  QX_IN_FRESH_PROCESS(body());
}

// IsValidDevice reaches the record check through the manager interface.
class RefinedManager : public CDeviceManager {
 public:
  int IsValidBaseDevice(IBaseDevice* record) override { return record ? 7 : 8; }
};

TEST(ValidDevice, AsksTheRecordCheckThroughTheInterface) {
  RefinedManager manager;
  CBaseDevice android(nullptr, AndroidDeviceEnum);
  FakeDevice device(&android, true);
  EXPECT_EQ(manager.IsValidDevice(&device), 7);
  EXPECT_EQ(manager.IsValidDevice(nullptr), DeviceNullEnum);
}

}  // namespace

// An application that destroys each record the manager hands back with a departure, as it
// may: it owns the record then.
class DestroyingApp : public CDeviceConnectCallBack {
 public:
  int AppleDevCallback(int event, IBaseDevice* record, void*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (event == DeviceConnectedEnum) {
      arrived_.push_back(record);
    } else {
      gone_.push_back(record);
      delete record;
    }
    return 0;
  }
  // Records that arrived and never came back (taken off the list with another one's
  // departure): the application's alone.
  std::vector<IBaseDevice*> Unreturned() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<IBaseDevice*> left;
    for (IBaseDevice* r : arrived_)
      if (std::find(gone_.begin(), gone_.end(), r) == gone_.end()) left.push_back(r);
    return left;
  }

 private:
  std::mutex mutex_;
  std::vector<IBaseDevice*> arrived_, gone_;
};

TEST_F(StartListenTest, TwoAndroidListenersNeverHandOnARecordTheOtherQueueFreed) {
  auto body = [&] {
    DestroyingApp app;
    int result = -9;
    Start(&app, nullptr, &result);
    Start(&app, nullptr, &result);
    // Both queues handle every arrival and departure, side by side.
    for (int i = 0; i < 30; ++i) usb_.Detach(usb_.Attach(kPhone));
    Pump();
    auto* m = static_cast<CDeviceManager*>(manager_);
    EXPECT_TRUE(m->mDeviceList.empty());
    for (IBaseDevice* r : app.Unreturned()) Own(r);
  };
  QX_IN_FRESH_PROCESS(body());
}
