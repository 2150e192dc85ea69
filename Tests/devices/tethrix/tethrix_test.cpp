// The Tethrix singleton: subscription, the device list, listener calls, message handling and
// waitForConnection. The program also runs whole in one process: tests see the singleton that
// earlier tests used (its list counted from `base`), and the ones that need a singleton that
// never subscribed run in a fresh process.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "Tethrix.h"
#include "device_sim_test.h"
#include "qxp/notification_center.h"
#include "qxp/run_loop.h"
#include "qxp_testing/console_capture.h"
#include "qxp_testing/device_sim.h"

using qxp::testing::ConsoleCapture;
using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;

namespace {

struct Recorder : TethrixListener {
  bool answersConnected = true;
  bool answersDisconnected = true;
  std::vector<std::pair<std::string, std::shared_ptr<AMDevice>>> calls;
  std::vector<std::thread::id> threads;
  bool respondsToDeviceConnected() const override { return answersConnected; }
  bool respondsToDeviceDisconnected() const override { return answersDisconnected; }
  void deviceConnected(const std::shared_ptr<AMDevice>& d) override {
    calls.emplace_back("connected", d);
    threads.push_back(std::this_thread::get_id());
  }
  void deviceDisconnected(const std::shared_ptr<AMDevice>& d) override {
    calls.emplace_back("disconnected", d);
    threads.push_back(std::this_thread::get_id());
  }
};

void Pump() { qxtest::PumpLoop(); }

// A fresh simulator; the singleton's list as it was at the start; no listener left behind.
class TethrixTest : public qxtest::SimTest {
 protected:
  void SetUp() override {
    qxtest::SimTest::SetUp();
    t = Tethrix::singleton();
    base = t->devices().size();
  }
  void TearDown() override {
    t->setListener(nullptr);
    qxtest::SimTest::TearDown();
  }
  // The devices listed since the test started.
  std::vector<std::shared_ptr<AMDevice>> Listed() const {
    auto all = t->devices();
    return {all.begin() + static_cast<std::ptrdiff_t>(base), all.end()};
  }
  Tethrix* t = nullptr;
  size_t base = 0;
};

DeviceSpec Phone(std::optional<std::string> name, std::optional<std::string> udid,
                 std::optional<std::string> version) {
  DeviceSpec spec;
  if (name) spec.lockdown[""]["DeviceName"] = *name;
  if (udid) spec.lockdown[""]["UniqueDeviceID"] = *udid;
  if (version) spec.lockdown[""]["ProductVersion"] = *version;
  return spec;
}

DeviceSpec Phone() { return Phone("Ann", "UDID-1", "16.1"); }

bool HasLine(const ConsoleCapture& c, const std::string& line) {
  for (const auto& l : c.Lines())
    if (l == line) return true;
  return false;
}

}  // namespace

TEST_F(TethrixTest, AttachThenDetachDeliversTheSameDeviceOnTheSubscribingThread) {
  Recorder listener;
  EXPECT_EQ(t, Tethrix::singleton());
  EXPECT_TRUE(t->setListener(&listener));
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  EXPECT_TRUE(listener.calls.empty());  // only while this thread runs its loop
  ConsoleCapture console;
  Pump();
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_TRUE(HasLine(console, "######  _udid:UDID-1   _deviceName:Ann  _productVer:16.1######"));
  DeviceSim::Detach(h);
  Pump();
  ASSERT_EQ(listener.calls.size(), 2u);
  EXPECT_EQ(listener.calls[0].first, "connected");
  EXPECT_EQ(listener.calls[1].first, "disconnected");
  EXPECT_EQ(listener.calls[0].second, listener.calls[1].second);
  EXPECT_EQ(listener.threads[1], std::this_thread::get_id());
  auto device = listener.calls[1].second;
  EXPECT_EQ(device->deviceHandle(), nullptr);
  ASSERT_EQ(Listed().size(), 1u);  // still listed
  EXPECT_EQ(Listed()[0], device);
  EXPECT_EQ(device->udid(), "UDID-1");
}

namespace {
// Needs a singleton that never subscribed.
void NilListenerAndRetriedSubscription(Tethrix* t) {
  EXPECT_TRUE(t->setListener(nullptr));
  EXPECT_EQ(DeviceSim::Subscriptions(), 0);
  Recorder first, second, third;
  DeviceSim::FailCall("AMDeviceNotificationSubscribe", 1, 0xe8000063);
  ConsoleCapture console;
  EXPECT_TRUE(t->setListener(&first));
  EXPECT_EQ(console.Lines(),
            std::vector<std::string>{"AMDeviceNotificationSubscribe failed: -402653085"});
  EXPECT_EQ(DeviceSim::Subscriptions(), 0);
  EXPECT_FALSE(t->waitForConnection());  // not subscribed: returns at once
  EXPECT_TRUE(t->setListener(&second));
  EXPECT_EQ(DeviceSim::Subscriptions(), 1);
  EXPECT_TRUE(t->setListener(&third));  // replaces, no second subscription
  EXPECT_EQ(DeviceSim::Subscriptions(), 1);
  DeviceSim::Attach(Phone());
  Pump();
  EXPECT_TRUE(second.calls.empty());
  EXPECT_EQ(third.calls.size(), 1u);
  t->setListener(nullptr);  // stops the calls only
  DeviceSim::Attach(Phone());
  Pump();
  EXPECT_EQ(third.calls.size(), 1u);
  EXPECT_EQ(t->devices().size(), 2u);
}
}  // namespace

TEST_F(TethrixTest, ANilListenerFirstSubscribesNothingAndAFailedSubscriptionIsRetried) {
  QX_IN_FRESH_PROCESS(NilListenerAndRetriedSubscription(t));
}

TEST_F(TethrixTest, MessagesOutsideOneToFourAreLoggedAndThreeIsSilent) {
  Recorder listener;
  t->setListener(&listener);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  Pump();
  DeviceSim::ClearJournal();
  ConsoleCapture console;
  for (uint32_t m : {0u, 3u, 5u}) DeviceSim::Post(h, m);
  Pump();
  EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Ignoring unknown message: 0",
                                                       "Ignoring unknown message: 5"}));
  EXPECT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(Listed().size(), 1u);
  EXPECT_TRUE(DeviceSim::Journal().empty());  // no device object was made
}

TEST_F(TethrixTest, MessageFourCompletesOnlyNilFieldsOfTheMatchingListedDevice) {
  Recorder listener;
  t->setListener(&listener);
  // Listed first: name empty, version nil. Listed last: another device, all nil.
  qxp::AMDeviceRef a = DeviceSim::Attach(Phone(std::string(""), "UDID-A", std::nullopt));
  qxp::AMDeviceRef b = DeviceSim::Attach(Phone(std::nullopt, std::nullopt, std::nullopt));
  ConsoleCapture console;
  Pump();
  EXPECT_TRUE(HasLine(console, "######  _udid:UDID-A   _deviceName:  _productVer:(null)######"));
  EXPECT_TRUE(HasLine(console, "Ignoring lacks message"));
  ASSERT_EQ(Listed().size(), 2u);
  auto first = Listed()[0];
  auto last = Listed()[1];
  // The device answers fully now.
  DeviceSim::SetValue(a, "", "DeviceName", PlistValue(std::string("Ann")));
  DeviceSim::SetValue(a, "", "UniqueDeviceID", PlistValue(std::string("UDID-NEW")));
  DeviceSim::SetValue(a, "", "ProductVersion", PlistValue(std::string("17.0")));
  DeviceSim::Post(a, 4);
  Pump();
  EXPECT_EQ(first->deviceName(), "");      // empty counts as a value
  EXPECT_EQ(first->udid(), "UDID-A");      // kept
  EXPECT_EQ(first->productVer(), "17.0");  // nil filled
  EXPECT_EQ(last->udid(), std::nullopt);   // another device's fields stay nil
  EXPECT_EQ(last->deviceName(), std::nullopt);
  EXPECT_EQ(Listed().size(), 2u);        // message 4 lists nothing
  EXPECT_EQ(listener.calls.size(), 2u);  // and calls nobody

  // A message 4 for a device that is not listed must not copy its identity into the last
  // listed device.
  qxp::AMDeviceRef e = DeviceSim::Attach(Phone("Eve", "UDID-E", "15.0"));
  Pump();
  ASSERT_EQ(Listed().size(), 3u);
  t->detachDevice(Listed()[2]);
  ASSERT_EQ(Listed().back(), last);
  DeviceSim::Post(e, 4);
  Pump();
  EXPECT_EQ(last->udid(), std::nullopt);
  EXPECT_EQ(last->deviceName(), std::nullopt);
  EXPECT_EQ(last->productVer(), std::nullopt);
  EXPECT_EQ(Listed().size(), 2u);
  (void)b;
}

TEST_F(TethrixTest, LacksMessageRules) {
  Recorder listener;
  t->setListener(&listener);
  struct Case {
    std::optional<std::string> name, udid, version;
    bool lacks;
  };
  const Case cases[] = {
      {"n", "u", "v", false},         {"", "u", "v", true},
      {std::nullopt, "u", "v", true}, {"n", "", "v", true},
      {"n", std::nullopt, "v", true}, {"n", "u", "", false},
      {"n", "u", std::nullopt, true},
  };
  for (const Case& c : cases) {
    DeviceSim::Attach(Phone(c.name, c.udid, c.version));
    ConsoleCapture console;
    Pump();
    EXPECT_EQ(HasLine(console, "Ignoring lacks message"), c.lacks)
        << c.name.value_or("nil") << "/" << c.udid.value_or("nil") << "/"
        << c.version.value_or("nil");
  }
  EXPECT_EQ(Listed().size(), std::size(cases));  // listed all the same
}

TEST_F(TethrixTest, AListenerThatDoesNotAnswerIsNotCalledButTheDeviceIsListed) {
  Recorder listener;
  listener.answersConnected = false;
  listener.answersDisconnected = false;
  t->setListener(&listener);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  ConsoleCapture console;
  Pump();
  DeviceSim::Detach(h);
  Pump();
  EXPECT_TRUE(listener.calls.empty());
  for (const auto& line : console.Lines()) EXPECT_EQ(line.find("######"), std::string::npos);
  ASSERT_EQ(Listed().size(), 1u);
  EXPECT_EQ(Listed()[0]->deviceHandle(), nullptr);
}

TEST_F(TethrixTest, ADepartureWithANullHandleMatchesNoDepartedDevice) {
  Recorder listener;
  t->setListener(&listener);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  Pump();
  DeviceSim::Detach(h);
  Pump();
  ASSERT_EQ(listener.calls.size(), 2u);
  ASSERT_EQ(Listed()[0]->deviceHandle(), nullptr);
  DeviceSim::Post(nullptr, 2);  // a departed device must not be reported a second time
  Pump();
  EXPECT_EQ(listener.calls.size(), 2u);
}

TEST_F(TethrixTest, DeviceTextsAreNeverAFormat) {
  Recorder listener;
  Tethrix::singleton()->setListener(&listener);
  DeviceSim::Attach(Phone("%s%n%x", "%s", "%d"));
  ConsoleCapture console;
  Pump();
  EXPECT_TRUE(HasLine(console, "######  _udid:%s   _deviceName:%s%n%x  _productVer:%d######"));
}

TEST_F(TethrixTest, TerminationReachesEveryListedDevice) {
  Recorder listener;
  t->setListener(&listener);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  Pump();
  ASSERT_EQ(Listed().size(), 1u);
  ASSERT_TRUE(Listed()[0]->deviceConnect());
  ASSERT_TRUE(Listed()[0]->startSession());
  DeviceSim::ClearJournal();
  qxp::NotificationCenter::Default().Post(qxp::kApplicationWillTerminateNotification);
  EXPECT_EQ(DeviceSim::JournalNames(h),
            (std::vector<std::string>{"AMDeviceStopSession", "AMDeviceDisconnect"}));
  EXPECT_FALSE(DeviceSim::IsConnected(h));
  EXPECT_EQ(t->clientVersion(), qxp::AFCGetClientVersionString());
  auto device = Listed()[0];
  t->detachDevice(device);
  EXPECT_TRUE(Listed().empty());
}

namespace {
// Runs waitForConnection on a worker whose loop carries the subscription; `trigger` runs on
// the test thread once the worker subscribed and returns when the worker's wait ended.
void WaitOnWorker(const std::function<void()>& trigger, bool* returned) {
  std::promise<void> subscribed;
  Recorder listener;
  std::thread worker([&] {
    Tethrix::singleton()->setListener(&listener);
    subscribed.set_value();
    *returned = Tethrix::singleton()->waitForConnection();
  });
  subscribed.get_future().wait();
  trigger();
  worker.join();
}
}  // namespace

// Both need the subscription on the worker: a singleton that never subscribed.
TEST_F(TethrixTest, WaitForConnectionReturnsOnAnAttach) {
  auto body = [&] {
    bool returned = false;
    ConsoleCapture console;
    WaitOnWorker([] { DeviceSim::Attach(Phone()); }, &returned);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(HasLine(console, "calling CFRunLoopRun(), plug iPod in now!!!"));
    EXPECT_TRUE(HasLine(console, "back from calling CFRunLoopRun()"));
    EXPECT_EQ(Listed().size(), 1u);
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(TethrixTest, WaitForConnectionReturnsOnADetachOfAnUnlistedDevice) {
  auto body = [&] {
    bool returned = false;
    // Message 2 for a handle that was never listed.
    WaitOnWorker(
        [] {
          static int never;
          DeviceSim::Post(reinterpret_cast<qxp::AMDeviceRef>(&never), 2);
        },
        &returned);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(Listed().empty());
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(TethrixTest, ADetachedDeviceObjectStaysAliveForTheRecordsThatPointAtIt) {
  Recorder listener;
  t->setListener(&listener);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  Pump();
  ASSERT_EQ(listener.calls.size(), 1u);
  std::weak_ptr<AMDevice> device = listener.calls[0].second;
  AMDevice* handle = device.lock().get();  // what a device record keeps
  listener.calls.clear();
  t->detachDevice(device.lock());
  EXPECT_TRUE(Listed().empty());
  ASSERT_FALSE(device.expired());
  // Still answers through the old pointer.
  EXPECT_TRUE(handle->isDevice(h));
  EXPECT_EQ(handle->udid(), "UDID-1");
}

namespace {
// A second thread that repeats `step` until told to stop.
class Beside {
 public:
  explicit Beside(std::function<void()> step)
      : thread_([this, step] {
          while (!stop_.load()) step();
        }) {}
  ~Beside() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
}  // namespace

// What other threads may do while devices arrive and leave on the notification thread.
TEST_F(TethrixTest, OtherThreadsMayTouchTheListenerAndTheListWhileDevicesArrive) {
  Recorder listener;
  t->setListener(&listener);
  Recorder other;
  other.answersConnected = false;  // records nothing: it may be called from its thread
  other.answersDisconnected = false;
  // The termination reaches the listed devices themselves, which then belong to two threads:
  // that side only lets devices arrive.
  const struct {
    const char* what;
    std::function<void()> step;
    bool leave;
  } sides[] = {
      {"setListener",
       [&] {
         t->setListener(&other);
         t->setListener(nullptr);
       },
       true},
      {"termination",
       [] { qxp::NotificationCenter::Default().Post(qxp::kApplicationWillTerminateNotification); },
       false},
      {"devices", [&] { (void)t->devices().size(); }, true},
  };
  for (const auto& side : sides) {
    SCOPED_TRACE(side.what);
    size_t before = Listed().size();
    {
      Beside beside(side.step);
      for (int i = 0; i < 40; ++i) {
        qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
        Pump();
        if (side.leave) DeviceSim::Detach(h);
        Pump();
      }
    }
    EXPECT_EQ(Listed().size(), before + 40);
    t->setListener(&listener);
  }
}

// The application checks a device on its own thread while the device leaves on the
// notification thread, which drops the device object's handle: the check sees the handle or
// its absence, never a torn one, and after the departure every check fails.
TEST_F(TethrixTest, ChecksOnAnotherThreadWhileTheDeviceLeaves) {
  Recorder listener;
  t->setListener(&listener);
  DeviceSpec spec = Phone();
  spec.services["com.apple.afc"] = {};
  for (int i = 0; i < 20; ++i) {
    qxp::AMDeviceRef h = DeviceSim::Attach(spec);
    Pump();
    ASSERT_FALSE(listener.calls.empty());
    std::shared_ptr<AMDevice> device = listener.calls.back().second;
    {
      Beside checker([device] { (void)device->checkDeviceInvalid(); });
      DeviceSim::Detach(h);
      Pump();
    }
    EXPECT_EQ(device->deviceHandle(), nullptr);
    EXPECT_FALSE(device->checkDeviceInvalid());
    EXPECT_FALSE(device->checkDeviceTrust());
  }
}

TEST_F(TethrixTest, RemovingTheListenerWaitsForItsCallOnAnotherThread) {
  // The notification thread is inside a call to the listener when another thread removes
  // it: the removal returns only after the call.
  struct Slow : Recorder {
    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<bool> removed{false};
    bool removedDuringCall = false;
    void deviceConnected(const std::shared_ptr<AMDevice>& d) override {
      entered.set_value();
      release.wait();
      removedDuringCall = removed.load();
      Recorder::deviceConnected(d);
    }
  } slow;
  std::promise<void> go;
  slow.release = go.get_future().share();
  t->setListener(&slow);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  qxp::am_device_notification_callback_info info{h, qxp::kADNCIMessageConnected};
  std::thread notifier([&] { t->Notify(&info); });
  slow.entered.get_future().wait();
  std::thread remover([&] {
    t->removeListener(&slow);
    slow.removed.store(true);
  });
  go.set_value();
  notifier.join();
  remover.join();
  EXPECT_FALSE(slow.removedDuringCall);
  EXPECT_TRUE(slow.removed.load());
  Pump();  // the queued message 1 finds no listener now
  EXPECT_EQ(slow.calls.size(), 1u);
}
