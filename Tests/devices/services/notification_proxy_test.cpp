// AMNotificationProxy against the simulator's proxy: observers per name (each name observed
// once on the device), posting, deliveries on the main thread, the console lines for an
// operation of the wrong form, and the end of the proxy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "AMDevice.h"
#include "AMNotificationProxy.h"
#include "fresh_process.h"
#include "qxp/run_loop.h"
#include "qxp_testing/console_capture.h"
#include "qxp_testing/device_sim.h"

using qxp::testing::ConsoleCapture;
using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using Names = std::vector<std::string>;

namespace {

// Answers the operations it is given, with the signature it is given; records each call
// and the thread it came on.
struct Observer : AMTarget {
  explicit Observer(std::string tag, std::string signature = "v@:@")
      : tag(std::move(tag)), signature(std::move(signature)) {}
  std::string className() const override { return "Observer"; }
  bool respondsToSelector(const std::string& selector) const override {
    return answers && selector.rfind("got", 0) == 0;
  }
  std::optional<std::string> methodSignature(const std::string& selector) const override {
    if (selector.rfind("got", 0) != 0) return std::nullopt;
    return signature;
  }
  void performSelector(const std::string& selector, const PlistValue& object) override {
    std::lock_guard<std::mutex> lock(mu);
    calls.push_back(tag + "." + selector + boost::any_cast<std::string>(object));
    threads.push_back(std::this_thread::get_id());
  }
  Names taken() {
    std::lock_guard<std::mutex> lock(mu);
    return calls;
  }
  std::string tag;
  std::string signature;
  bool answers = true;
  std::mutex mu;
  Names calls;
  std::vector<std::thread::id> threads;
};

class NotificationProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceSpec spec;
    spec.services["com.apple.mobile.notification_proxy"] = {};
    handle = DeviceSim::Attach(spec);
    device = AMDevice::deviceFrom(handle);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override { DeviceSim::Reset(); }
  void Deliver(int32_t socket, const std::string& name) {
    EXPECT_TRUE(DeviceSim::DeliverNotification(socket, name)) << name;
    while (qxp::RunLoop::Main()->RunPending() > 0) {
    }
  }

  qxp::AMDeviceRef handle = nullptr;
  std::shared_ptr<AMDevice> device;
};

TEST_F(NotificationProxy, EachNameIsObservedOnceAndAnObserverIsCalledOnce) {
  auto proxy = device->newAMNotificationProxy();
  ASSERT_NE(proxy, nullptr);
  const int32_t socket = proxy->socket();
  auto a = std::make_shared<Observer>("a");
  auto b = std::make_shared<Observer>("b");
  proxy->addObserver(a, "gotSync:", "com.apple.sync");
  proxy->addObserver(a, "gotAgain:", "com.apple.sync");  // already there: first operation stays
  proxy->addObserver(b, "gotSync:", "com.apple.sync");
  EXPECT_EQ(DeviceSim::ObservedNames(socket), (Names{"com.apple.sync"}));
  proxy->addObserver(a, "gotBackup:", "com.apple.backup");
  EXPECT_EQ(DeviceSim::ObservedNames(socket), (Names{"com.apple.sync", "com.apple.backup"}));
  ConsoleCapture console;
  Deliver(socket, "com.apple.sync");
  EXPECT_EQ(a->taken(), (Names{"a.gotSync:com.apple.sync"}));
  EXPECT_EQ(b->taken(), (Names{"b.gotSync:com.apple.sync"}));
  EXPECT_EQ(console.Lines(), (Names{"recive notification:com.apple.sync"}));
  Deliver(socket, "com.apple.backup");
  EXPECT_EQ(a->taken(), (Names{"a.gotSync:com.apple.sync", "a.gotBackup:com.apple.backup"}));
}

TEST_F(NotificationProxy, RemovedObserversAreNotCalledAndTheNameStaysObserved) {
  auto proxy = device->newAMNotificationProxy();
  const int32_t socket = proxy->socket();
  auto a = std::make_shared<Observer>("a");
  auto b = std::make_shared<Observer>("b");
  proxy->addObserver(a, "gotOne:", "one");
  proxy->addObserver(a, "gotTwo:", "two");
  proxy->addObserver(b, "gotOne:", "one");
  proxy->removeObserver(a.get(), "one");
  Deliver(socket, "one");
  EXPECT_TRUE(a->taken().empty());
  EXPECT_EQ(b->taken(), (Names{"b.gotOne:one"}));
  proxy->removeObserver(b.get());
  Deliver(socket, "one");
  Deliver(socket, "two");
  EXPECT_EQ(b->taken().size(), 1u);
  EXPECT_EQ(a->taken(), (Names{"a.gotTwo:two"}));
  // The list under "one" is empty but kept: adding again observes nothing more.
  proxy->addObserver(b, "gotOne:", "one");
  EXPECT_EQ(DeviceSim::ObservedNames(socket), (Names{"one", "two"}));
  EXPECT_EQ(b.use_count(), 2);  // the proxy holds one reference
}

TEST_F(NotificationProxy, PostingReachesTheDevice) {
  auto proxy = device->newAMNotificationProxy();
  proxy->postNotification("com.example.ping");
  proxy->postNotification("com.example.pong");
  EXPECT_EQ(DeviceSim::PostedNames(proxy->socket()),
            (Names{"com.example.ping", "com.example.pong"}));
}

TEST_F(NotificationProxy, OperationsOfTheWrongFormAreRefusedWithThreeLines) {
  auto proxy = device->newAMNotificationProxy();
  const int32_t socket = proxy->socket();
  struct Case {
    const char* signature;
    const char* selector;
  };
  for (const Case& c :
       {Case{"v@:@@", "gotTwo:and:"}, Case{"@@:@", "gotValue:"}, Case{"v@:i", "gotNumber:"},
        Case{"v@:", "gotNothing"}, Case{"v@:@", "missing:"}}) {
    ConsoleCapture console;
    proxy->addObserver(std::make_shared<Observer>("w", c.signature), c.selector, "n");
    const std::string selector = c.selector;
    EXPECT_EQ(console.Lines(),
              (Names{"Observer." + selector +
                         " defined incorrectly for AMNotificationCenter.addObserver:selector:name:",
                     "It should be:", "-(void)" + selector + ": (id)notificationname;"}))
        << c.signature;
  }
  ConsoleCapture console;
  auto silent = std::make_shared<Observer>("s");
  silent->answers = false;
  proxy->addObserver(silent, "gotIt:", "n");
  EXPECT_EQ(console.Lines(), (Names{"Observer does not respond to gotIt:"}));
  proxy->addObserver(nullptr, "gotIt:", "n");
  EXPECT_EQ(console.Lines().size(), 4u);
  EXPECT_TRUE(DeviceSim::ObservedNames(socket).empty());  // nothing registered
}

TEST_F(NotificationProxy, FailedObservationIsLoggedAndTheNameRegisteredAllTheSame) {
  auto proxy = device->newAMNotificationProxy();
  auto a = std::make_shared<Observer>("a");
  DeviceSim::FailCall("AMDObserveNotification", 1, 5);
  ConsoleCapture console;
  proxy->addObserver(a, "gotIt:", "n");
  EXPECT_EQ(console.Lines(), (Names{"AMDObserveNotification returned 5"}));
  proxy->addObserver(std::make_shared<Observer>("b"), "gotIt:", "n");
  EXPECT_TRUE(DeviceSim::ObservedNames(proxy->socket()).empty());  // not asked again
}

TEST_F(NotificationProxy, FailedListenIsLogged) {
  DeviceSim::FailCall("AMDListenForNotifications", 1, 7);
  ConsoleCapture console;
  auto proxy = device->newAMNotificationProxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(console.Lines(), (Names{"AMDListenForNotifications returned 7"}));
}

TEST_F(NotificationProxy, EndShutsTheProxyDownAndDropsTheObservers) {
  auto proxy = device->newAMNotificationProxy();
  const int32_t socket = proxy->socket();
  auto a = std::make_shared<Observer>("a");
  proxy->addObserver(a, "gotIt:", "n");
  ASSERT_TRUE(DeviceSim::DeliverNotification(socket, "n"));  // queued, not yet delivered
  ConsoleCapture console;
  proxy.reset();
  ASSERT_EQ(console.Lines().size(), 1u);
  EXPECT_EQ(console.Lines()[0].rfind("deallocating <AMNotificationProxy: 0x", 0), 0u);
  EXPECT_TRUE(DeviceSim::ProxyShutDown(socket));
  EXPECT_EQ(DeviceSim::SocketCloses(socket), 1);
  EXPECT_EQ(a.use_count(), 1);
  while (qxp::RunLoop::Main()->RunPending() > 0) {
  }
  EXPECT_TRUE(a->taken().empty());  // the queued notification was dropped
}

// An observer that only the proxy holds, and that unregisters itself when it goes (from
// another thread, so that a lock still held shows as a wait rather than a hang).
struct Unregistering : AMTarget {
  explicit Unregistering(AMNotificationProxy* proxy) : proxy(proxy) {}
  ~Unregistering() override {
    std::promise<void> removed;
    std::future<void> done = removed.get_future();
    std::thread([this, removed = std::move(removed)]() mutable {
      proxy->removeObserver(this);
      removed.set_value();
    }).detach();
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the proxy held its lock while its observer went";
      qxtest::ExitReportingFailures();  // the other thread stays stuck
    }
  }
  bool respondsToSelector(const std::string& selector) const override { return selector == "got:"; }
  AMNotificationProxy* proxy;
};

TEST_F(NotificationProxy, AnObserverDroppedWithTheProxyMayCallTheProxy) {
  auto body = [&] {
    auto proxy = device->newAMNotificationProxy();
    ASSERT_NE(proxy, nullptr);
    proxy->addObserver(std::make_shared<Unregistering>(proxy.get()), "got:", "n");
    proxy.reset();  // on the main thread: the end runs here
  };
  QX_IN_FRESH_PROCESS(body());
}

// Ends the proxy it is given when it is called.
struct Ending : AMTarget {
  explicit Ending(std::unique_ptr<AMNotificationProxy>* proxy) : proxy(proxy) {}
  bool respondsToSelector(const std::string& selector) const override { return selector == "got:"; }
  void performSelector(const std::string&, const PlistValue&) override { proxy->reset(); }
  std::unique_ptr<AMNotificationProxy>* proxy;
};

TEST_F(NotificationProxy, EndedByAnObserverItCallsNoFurtherObserver) {
  auto proxy = device->newAMNotificationProxy();
  const int32_t socket = proxy->socket();
  auto later = std::make_shared<Observer>("later");
  proxy->addObserver(std::make_shared<Ending>(&proxy), "got:", "n");
  proxy->addObserver(later, "gotIt:", "n");
  ConsoleCapture console;
  Deliver(socket, "n");
  EXPECT_EQ(proxy, nullptr);
  EXPECT_TRUE(later->taken().empty()) << "an observer was called after its proxy ended";
}

TEST_F(NotificationProxy, MadeOnAnotherThreadItListensAndDeliversOnTheMainThread) {
  auto a = std::make_shared<Observer>("a");
  std::unique_ptr<AMNotificationProxy> proxy;
  auto loop = qxp::RunLoop::Main();
  std::thread maker([&] {
    proxy = device->newAMNotificationProxy();  // waits for the main thread to listen
    proxy->addObserver(a, "gotIt:", "n");
    DeviceSim::DeliverNotification(proxy->socket(), "n");
    proxy->addObserver(std::make_shared<Observer>("b"), "gotIt:", "m");  // beside the delivery
    loop->Perform([loop] { loop->Stop(); });
  });
  EXPECT_TRUE(loop->RunFor(std::chrono::seconds(30)));
  maker.join();
  while (a->taken().empty() && loop->RunPending() > 0) {
  }
  ASSERT_EQ(a->taken(), (Names{"a.gotIt:n"}));
  EXPECT_EQ(a->threads[0], std::this_thread::get_id());  // the main thread
  // Ended on another thread, the proxy shuts down on the main thread: the loop must run.
  std::thread ender([&] {
    proxy.reset();
    loop->Stop();
  });
  EXPECT_TRUE(loop->RunFor(std::chrono::seconds(30)));
  ender.join();
}

// Counts its calls; the proxy holds a reference, so it outlives any delivery under way.
struct Counter : AMTarget {
  bool respondsToSelector(const std::string& selector) const override { return selector == "got:"; }
  void performSelector(const std::string&, const PlistValue&) override { calls.fetch_add(1); }
  std::atomic<int> calls{0};
};

TEST_F(NotificationProxy, DestroyedOnAnotherThreadWhileTheMainLoopDelivers) {
  // Each round a worker makes a proxy, queues a burst of notifications on the main loop and
  // ends the proxy while the main loop is delivering them. Once the end returns, no call of
  // that proxy may run or be running (the sanitizers catch one that touches the freed proxy).
  constexpr int kRounds = 200;
  constexpr int kBurst = 40;
  auto loop = qxp::RunLoop::Main();
  std::atomic<int> late{0};
  std::thread worker([&] {
    for (int round = 0; round < kRounds; ++round) {
      auto proxy = device->newAMNotificationProxy();
      if (!proxy) break;
      auto counter = std::make_shared<Counter>();
      proxy->addObserver(counter, "got:", "tick");
      for (int i = 0; i < kBurst; ++i) DeviceSim::DeliverNotification(proxy->socket(), "tick");
      while (counter->calls.load() == 0) std::this_thread::yield();
      proxy.reset();
      const int seen = counter->calls.load();
      // Queued after the end: runs after every delivery already queued for that proxy.
      loop->Perform([&late, counter, seen] {
        if (counter->calls.load() != seen) late.fetch_add(1);
      });
    }
    loop->Perform([loop] { loop->Stop(); });
  });
  ConsoleCapture console;  // the deliveries' console lines stay off standard error
  EXPECT_TRUE(loop->RunFor(std::chrono::seconds(60)));
  worker.join();
  while (loop->RunPending() > 0) {
  }
  EXPECT_EQ(late.load(), 0);
}

}  // namespace
