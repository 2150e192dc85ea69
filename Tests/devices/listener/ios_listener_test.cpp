// CIOSDeviceListen with the device manager: simulated attaches and detaches reach the
// application's callback as records whose handle is the AMDevice.
#include <gtest/gtest.h>

#include <memory>

#include "AMDevice.h"
#include "DeviceManager.h"
#include "IOSDeviceListen.h"
#include "Tethrix.h"
#include "device_sim_test.h"
#include "qxp/run_loop.h"
#include "qxp_testing/device_sim.h"

using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;

namespace {

struct Event {
  int event;
  IBaseDevice* record;
  void* user;
};

struct AppCallback : CDeviceConnectCallBack {
  std::vector<Event> events;
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
    events.push_back({event, record, user});
    return 0;
  }
};

// Records the raw reports of the listener, before the manager.
struct RawCallback : CDeviceConnectCallBack {
  std::vector<Event> events;
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
    events.push_back({event, record, user});
    return 0;
  }
  ~RawCallback() {
    for (auto& e : events) delete e.record;
  }
};

void Pump() { qxtest::PumpLoop(); }

// A fresh simulator, no listener left at the singleton by an earlier test, and the
// singleton's list counted from where it stood (the program also runs whole in one process).
class IOSDeviceListen : public qxtest::SimTest {
 protected:
  void SetUp() override {
    qxtest::SimTest::SetUp();
    Tethrix::singleton()->setListener(nullptr);
    base = Tethrix::singleton()->devices().size();
  }
  void TearDown() override {
    Tethrix::singleton()->setListener(nullptr);
    qxtest::SimTest::TearDown();
  }
  std::vector<std::shared_ptr<AMDevice>> Listed() const {
    auto all = Tethrix::singleton()->devices();
    return {all.begin() + static_cast<std::ptrdiff_t>(base), all.end()};
  }
  size_t base = 0;
};

DeviceSpec Phone(const char* udid) {
  DeviceSpec spec;
  spec.lockdown[""]["DeviceName"] = std::string("phone");
  spec.lockdown[""]["UniqueDeviceID"] = std::string(udid);
  spec.lockdown[""]["ProductVersion"] = std::string("16.1");
  return spec;
}

class WithManager : public IOSDeviceListen, public ::testing::WithParamInterface<void*> {
 protected:
  void SetUp() override {
    IOSDeviceListen::SetUp();
    manager = CDeviceManager::GetInstance();
    manager->mpDeviceCallBack = &app;
    wrapper_ = std::make_unique<CDeviceManagerConnectCallBack>(manager);
    listener_ = std::make_unique<CIOSDeviceListen>();
    wrapper = wrapper_.get();
    listener = listener_.get();
  }
  void TearDown() override {
    listener_.reset();  // unregisters before the wrapper it reports to goes
    wrapper_.reset();
    IOSDeviceListen::TearDown();
  }
  CDeviceManager* manager = nullptr;
  AppCallback app;
  CDeviceManagerConnectCallBack* wrapper = nullptr;
  CIOSDeviceListen* listener = nullptr;

 private:
  // The library never releases them; a test may, as the listener unregisters itself.
  std::unique_ptr<CDeviceManagerConnectCallBack> wrapper_;
  std::unique_ptr<CIOSDeviceListen> listener_;
};

int gUserData = 7;

}  // namespace

TEST_P(WithManager, AttachAndDetachReachTheApplicationWithTheSameRecord) {
  void* user = GetParam();
  EXPECT_EQ(listener->StartListen(wrapper, user), 0);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone("A"));
  Pump();
  ASSERT_EQ(app.events.size(), 1u);
  const Event connect = app.events[0];
  EXPECT_EQ(connect.event, DeviceConnectedEnum);
  EXPECT_EQ(connect.user, user);
  EXPECT_EQ(connect.record->GetDeviceModel(), iOSDeviceEnum);
  auto* device = static_cast<AMDevice*>(connect.record->GetDeviceHandle());
  ASSERT_EQ(Listed().size(), 1u);
  EXPECT_EQ(device, Listed()[0].get());
  EXPECT_TRUE(device->isDevice(h));
  EXPECT_EQ(device->udid(), "A");

  DeviceSim::Detach(h);
  Pump();
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(app.events[1].event, DeviceDisconnectedEnum);
  EXPECT_EQ(app.events[1].record, connect.record);  // the listed record comes back
  EXPECT_EQ(app.events[1].user, user);
  EXPECT_FALSE(connect.record->GetisDeviceConnected());
  // The handle still points at a live object, which no longer has a device.
  EXPECT_EQ(device->deviceHandle(), nullptr);
  EXPECT_FALSE(device->checkDeviceInvalid());
  EXPECT_FALSE(device->checkDeviceTrust());
  delete connect.record;
}

TEST_P(WithManager, ReattachingReachesTheApplicationWithANewHandle) {
  void* user = GetParam();
  listener->StartListen(wrapper, user);
  qxp::AMDeviceRef first = DeviceSim::Attach(Phone("A"));
  Pump();
  DeviceSim::Detach(first);
  Pump();
  qxp::AMDeviceRef again = DeviceSim::Attach(Phone("A"));
  Pump();
  ASSERT_EQ(app.events.size(), 3u);
  EXPECT_EQ(app.events[2].event, DeviceConnectedEnum);
  EXPECT_EQ(app.events[2].user, user);
  EXPECT_NE(app.events[2].record, app.events[0].record);
  void* handle = app.events[2].record->GetDeviceHandle();
  EXPECT_NE(handle, app.events[0].record->GetDeviceHandle());
  EXPECT_TRUE(static_cast<AMDevice*>(handle)->isDevice(again));
  EXPECT_TRUE(app.events[2].record->GetisDeviceConnected());
  delete app.events[0].record;  // handed back with the disconnect; the new one stays listed
}

INSTANTIATE_TEST_SUITE_P(UserData, WithManager, ::testing::Values(nullptr, &gUserData));

TEST_F(IOSDeviceListen, ReattachingGivesANewHandleAndTwoDevicesGiveTwoHandles) {
  RawCallback raw;
  auto listener = std::make_unique<CIOSDeviceListen>();
  listener->StartListen(&raw, nullptr);
  qxp::AMDeviceRef a = DeviceSim::Attach(Phone("A"));
  qxp::AMDeviceRef b = DeviceSim::Attach(Phone("B"));
  Pump();
  DeviceSim::Detach(a);
  qxp::AMDeviceRef again = DeviceSim::Attach(Phone("A"));
  Pump();
  ASSERT_EQ(raw.events.size(), 4u);
  void* first = raw.events[0].record->GetDeviceHandle();
  void* second = raw.events[1].record->GetDeviceHandle();
  EXPECT_NE(first, second);
  EXPECT_EQ(raw.events[2].event, DeviceDisconnectedEnum);
  EXPECT_EQ(raw.events[2].record->GetDeviceHandle(), first);  // a temporary record, same handle
  EXPECT_NE(raw.events[2].record, raw.events[0].record);
  EXPECT_EQ(raw.events[3].event, DeviceConnectedEnum);
  EXPECT_NE(raw.events[3].record->GetDeviceHandle(), first);
  EXPECT_TRUE(static_cast<AMDevice*>(raw.events[3].record->GetDeviceHandle())->isDevice(again));
  (void)b;
}

TEST_F(IOSDeviceListen, ANullCallbackRegistersNothing) {
  // Needs a singleton that never had a listener.
  auto body = [&] {
    CIOSDeviceListen listener;
    EXPECT_EQ(listener.StartListen(nullptr, &gUserData), 0);
    EXPECT_EQ(listener.mpUseData, nullptr);
    EXPECT_EQ(DeviceSim::Subscriptions(), 0);
    DeviceSim::Attach(Phone("A"));
    Pump();
    EXPECT_TRUE(Tethrix::singleton()->devices().empty());
    EXPECT_EQ(CIOSDeviceListen::StopListen(), 0);
    EXPECT_EQ(StopListen(), 0);
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(IOSDeviceListen, ALaterListenerTakesThePlaceOfTheEarlierOne) {
  RawCallback first, second;
  CIOSDeviceListen a, b;  // outlive every notification of this test
  a.StartListen(&first, nullptr);
  b.StartListen(&second, &gUserData);
  DeviceSim::Attach(Phone("A"));
  Pump();
  EXPECT_TRUE(first.events.empty());
  ASSERT_EQ(second.events.size(), 1u);
  EXPECT_EQ(second.events[0].user, &gUserData);
  EXPECT_EQ(DeviceSim::Subscriptions(), 1);
}

TEST_F(IOSDeviceListen, ADestroyedListenerIsNoLongerCalled) {
  RawCallback raw;
  {
    CIOSDeviceListen listener;
    listener.StartListen(&raw, nullptr);
  }
  DeviceSim::Attach(Phone("A"));
  Pump();
  EXPECT_TRUE(raw.events.empty());
  ASSERT_EQ(Listed().size(), 1u);  // the singleton still lists the device

  // Destroying a listener that was replaced leaves the current one registered.
  RawCallback kept;
  CIOSDeviceListen current;
  {
    CIOSDeviceListen replaced;
    replaced.StartListen(&raw, nullptr);
    current.StartListen(&kept, nullptr);
  }
  DeviceSim::Attach(Phone("B"));
  Pump();
  EXPECT_TRUE(raw.events.empty());
  EXPECT_EQ(kept.events.size(), 1u);
}
