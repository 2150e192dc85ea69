// The Tethrix singleton: subscription, the device list, listener calls, message handling and
// waitForConnection. Each test runs in its own process, so each sees a fresh singleton.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Tethrix.h"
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

void Pump() {
  while (qxp::RunLoop::Current()->RunPending() > 0) {
  }
}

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

TEST(Tethrix, AttachThenDetachDeliversTheSameDeviceOnTheSubscribingThread) {
  Recorder listener;
  Tethrix* t = Tethrix::singleton();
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
  ASSERT_EQ(t->devices().size(), 1u);  // still listed
  EXPECT_EQ(t->devices()[0], device);
  EXPECT_EQ(device->udid(), "UDID-1");
}

TEST(Tethrix, ANilListenerFirstSubscribesNothingAndAFailedSubscriptionIsRetried) {
  Tethrix* t = Tethrix::singleton();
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

TEST(Tethrix, MessagesOutsideOneToFourAreLoggedAndThreeIsSilent) {
  Recorder listener;
  Tethrix* t = Tethrix::singleton();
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
  EXPECT_EQ(t->devices().size(), 1u);
  EXPECT_TRUE(DeviceSim::Journal().empty());  // no device object was made
}

TEST(Tethrix, MessageFourCompletesOnlyNilFieldsOfTheMatchingListedDevice) {
  Recorder listener;
  Tethrix* t = Tethrix::singleton();
  t->setListener(&listener);
  // Listed first: name empty, version nil. Listed last: another device, all nil.
  qxp::AMDeviceRef a = DeviceSim::Attach(Phone(std::string(""), "UDID-A", std::nullopt));
  qxp::AMDeviceRef b = DeviceSim::Attach(Phone(std::nullopt, std::nullopt, std::nullopt));
  ConsoleCapture console;
  Pump();
  EXPECT_TRUE(HasLine(console, "######  _udid:UDID-A   _deviceName:  _productVer:(null)######"));
  EXPECT_TRUE(HasLine(console, "Ignoring lacks message"));
  ASSERT_EQ(t->devices().size(), 2u);
  auto first = t->devices()[0];
  auto last = t->devices()[1];
  // The device answers fully now.
  DeviceSim::SetValue(a, "", "DeviceName", PlistValue(std::string("Ann")));
  DeviceSim::SetValue(a, "", "UniqueDeviceID", PlistValue(std::string("UDID-NEW")));
  DeviceSim::SetValue(a, "", "ProductVersion", PlistValue(std::string("17.0")));
  DeviceSim::Post(a, 4);
  Pump();
  EXPECT_EQ(first->deviceName(), "");        // empty counts as a value
  EXPECT_EQ(first->udid(), "UDID-A");        // kept
  EXPECT_EQ(first->productVer(), "17.0");    // nil filled
  EXPECT_EQ(last->udid(), std::nullopt);     // another device's fields stay nil
  EXPECT_EQ(last->deviceName(), std::nullopt);
  EXPECT_EQ(t->devices().size(), 2u);        // message 4 lists nothing
  EXPECT_EQ(listener.calls.size(), 2u);      // and calls nobody

  // A message 4 for a device that is not listed must not copy its identity into the last
  // listed device.
  qxp::AMDeviceRef e = DeviceSim::Attach(Phone("Eve", "UDID-E", "15.0"));
  Pump();
  ASSERT_EQ(t->devices().size(), 3u);
  t->detachDevice(t->devices()[2]);
  ASSERT_EQ(t->devices().back(), last);
  DeviceSim::Post(e, 4);
  Pump();
  EXPECT_EQ(last->udid(), std::nullopt);
  EXPECT_EQ(last->deviceName(), std::nullopt);
  EXPECT_EQ(last->productVer(), std::nullopt);
  EXPECT_EQ(t->devices().size(), 2u);
  (void)b;
}

TEST(Tethrix, LacksMessageRules) {
  Tethrix* t = Tethrix::singleton();
  Recorder listener;
  t->setListener(&listener);
  struct Case {
    std::optional<std::string> name, udid, version;
    bool lacks;
  };
  const Case cases[] = {
      {"n", "u", "v", false}, {"", "u", "v", true},          {std::nullopt, "u", "v", true},
      {"n", "", "v", true},   {"n", std::nullopt, "v", true}, {"n", "u", "", false},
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
  EXPECT_EQ(t->devices().size(), std::size(cases));  // listed all the same
}

TEST(Tethrix, AListenerThatDoesNotAnswerIsNotCalledButTheDeviceIsListed) {
  Recorder listener;
  listener.answersConnected = false;
  listener.answersDisconnected = false;
  Tethrix* t = Tethrix::singleton();
  t->setListener(&listener);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  ConsoleCapture console;
  Pump();
  DeviceSim::Detach(h);
  Pump();
  EXPECT_TRUE(listener.calls.empty());
  for (const auto& line : console.Lines()) EXPECT_EQ(line.find("######"), std::string::npos);
  ASSERT_EQ(t->devices().size(), 1u);
  EXPECT_EQ(t->devices()[0]->deviceHandle(), nullptr);
}

TEST(Tethrix, ADepartureWithANullHandleMatchesNoDepartedDevice) {
  Recorder listener;
  Tethrix* t = Tethrix::singleton();
  t->setListener(&listener);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  Pump();
  DeviceSim::Detach(h);
  Pump();
  ASSERT_EQ(listener.calls.size(), 2u);
  ASSERT_EQ(t->devices()[0]->deviceHandle(), nullptr);
  DeviceSim::Post(nullptr, 2);  // a departed device must not be reported a second time
  Pump();
  EXPECT_EQ(listener.calls.size(), 2u);
}

TEST(Tethrix, DeviceTextsAreNeverAFormat) {
  Recorder listener;
  Tethrix::singleton()->setListener(&listener);
  DeviceSim::Attach(Phone("%s%n%x", "%s", "%d"));
  ConsoleCapture console;
  Pump();
  EXPECT_TRUE(HasLine(console, "######  _udid:%s   _deviceName:%s%n%x  _productVer:%d######"));
}

TEST(Tethrix, TerminationReachesEveryListedDevice) {
  Recorder listener;
  Tethrix* t = Tethrix::singleton();
  t->setListener(&listener);
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  Pump();
  ASSERT_EQ(t->devices().size(), 1u);
  ASSERT_TRUE(t->devices()[0]->deviceConnect());
  ASSERT_TRUE(t->devices()[0]->startSession());
  DeviceSim::ClearJournal();
  qxp::NotificationCenter::Default().Post(qxp::kApplicationWillTerminateNotification);
  EXPECT_EQ(DeviceSim::JournalNames(h),
            (std::vector<std::string>{"AMDeviceStopSession", "AMDeviceDisconnect"}));
  EXPECT_FALSE(DeviceSim::IsConnected(h));
  EXPECT_EQ(t->clientVersion(), qxp::AFCGetClientVersionString());
  auto device = t->devices()[0];
  t->detachDevice(device);
  EXPECT_TRUE(t->devices().empty());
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

TEST(Tethrix, WaitForConnectionReturnsOnAnAttach) {
  bool returned = false;
  ConsoleCapture console;
  WaitOnWorker([] { DeviceSim::Attach(Phone()); }, &returned);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(HasLine(console, "calling CFRunLoopRun(), plug iPod in now!!!"));
  EXPECT_TRUE(HasLine(console, "back from calling CFRunLoopRun()"));
  EXPECT_EQ(Tethrix::singleton()->devices().size(), 1u);
}

TEST(Tethrix, WaitForConnectionReturnsOnADetachOfAnUnlistedDevice) {
  bool returned = false;
  // Message 2 for a handle that was never listed.
  WaitOnWorker(
      [] {
        static int never;
        DeviceSim::Post(reinterpret_cast<qxp::AMDeviceRef>(&never), 2);
      },
      &returned);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(Tethrix::singleton()->devices().empty());
}
