// Device events as the application sees them through the manager: per device, arrivals and
// departures in the order the USB bus gave them, whatever the application's callback does
// meanwhile, on the simulated bus and through the sysfs reader fed kernel uevents; and
// listening started again from the callback's side or while events flow.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../database/device_data_fixture.h"
#include "DeviceManager.h"
#include "IBaseDevice.h"
#include "device_sim_test.h"
#include "qxp/usb.h"
#include "qxp_testing/device_sim.h"
#include "qxp_testing/usb_sim.h"
#include "scratch_folder.h"
#include "uevent.h"

namespace {

// How long a wait for another thread may take before the test calls it blocked. Only ever
// reached when something is stuck; the waits end as soon as the awaited event happens.
constexpr std::chrono::seconds kStuck(30);

// The application. Notes each event as "+serial" or "-serial" ("+ios" or "-ios" for an iOS
// record, which carries no serial), destroys each record handed
// back with a departure (it owns it then), and can hold one callback until the test releases
// it: an application slow to handle that event.
class App : public CDeviceConnectCallBack {
 public:
  int AppleDevCallback(int event, IBaseDevice* record, void*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    seen_ += std::string(seen_.empty() ? "" : " ") + (event == DeviceConnectedEnum ? "+" : "-") +
             (record->GetDeviceModel() == iOSDeviceEnum ? "ios" : record->GetDeviceSerial());
    if (event == DeviceConnectedEnum) {
      unreturned_.insert(record);
    } else {
      unreturned_.erase(record);
      delete record;
    }
    if (holdNext_) {
      holdNext_ = false;
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
    }
    return 0;
  }

  void HoldNext() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdNext_ = true;
  }
  bool AwaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kStuck, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  std::string Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Destroys the records that arrived, never came back and are not listed (taken off the
  // list with another record's departure): the application's alone.
  void DestroyUnreturned(const std::vector<IBaseDevice*>& listed) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (IBaseDevice* r : unreturned_)
      if (std::find(listed.begin(), listed.end(), r) == listed.end()) delete r;
    unreturned_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string seen_;
  std::set<IBaseDevice*> unreturned_;
  bool holdNext_ = false;
  bool held_ = false;
};

CDeviceManager* Manager() { return CDeviceManager::GetInstance(); }

// The fixture's device database beside a pretend executable, so that phones are recognised.
struct KnownPhones {
  KnownPhones() {
    data.BuildFromFixture();
    data.BecomeExecutableFolder();
  }
  qxtest::DeviceDataFolder data;
};

// The serials of the listed records, in list order, each once.
std::vector<std::string> ListedSerials() {
  std::vector<std::string> serials;
  for (IBaseDevice* r : Manager()->mDeviceList)
    if (std::find(serials.begin(), serials.end(), r->GetDeviceSerial()) == serials.end())
      serials.push_back(r->GetDeviceSerial());
  return serials;
}

// A USB bus that phones are plugged into and pulled from, by port.
class Bus {
 public:
  virtual ~Bus() = default;
  virtual void Plug(int port, const std::string& serial) = 0;
  virtual void Pull(int port) = 0;
};

qxp::testing::SimUsbDevice Phone(const std::string& serial) {
  return {"Pixel 7", serial, "Pixel 7", "Google", 0x18d1, 0x4ee7};
}

class SimulatedBus : public Bus {
 public:
  void Plug(int port, const std::string& serial) override {
    at_[port] = bus_.Attach(Phone(serial));
  }
  void Pull(int port) override { bus_.Detach(at_[port]); }

 private:
  qxp::testing::SimUsbBus bus_;
  std::map<int, qxp::UsbObject> at_;
};

// The sysfs reader on a scratch tree: a plug writes the device's folder and sends the
// kernel's "add", a pull removes the folder and sends "remove".
class SysfsBus : public Bus {
 public:
  SysfsBus() { qxp::testing::UseSysfsUsb(tree_.path()); }
  void Plug(int port, const std::string& serial) override {
    const std::string entry = Entry(port);
    const std::map<std::string, std::string> files = {{"idVendor", "18d1\n"},
                                                      {"idProduct", "4ee7\n"},
                                                      {"serial", serial + "\n"},
                                                      {"product", "Pixel 7\n"},
                                                      {"manufacturer", "Google\n"}};
    for (const auto& [name, text] : files) qxtest::WriteFile(tree_ / (entry + "/" + name), text);
    qxp::testing::InjectSysfsUevent(qxtest::Uevent("add", kHub + entry));
  }
  void Pull(int port) override {
    const std::string entry = Entry(port);
    std::filesystem::remove_all(tree_ / entry);
    qxp::testing::InjectSysfsUevent(qxtest::Uevent("remove", kHub + entry));
  }

 private:
  static std::string Entry(int port) { return "1-" + std::to_string(port); }
  inline static const std::string kHub = "/devices/pci0000:00/0000:00:14.0/usb1/";
  qxtest::ScratchFolder tree_;
};

enum class Source { SimulatedBus, Sysfs };

std::unique_ptr<Bus> MakeBus(Source source) {
  if (source == Source::SimulatedBus) return std::make_unique<SimulatedBus>();
  return std::make_unique<SysfsBus>();
}

struct Step {
  enum Op { Plug, Pull, HoldNext, AwaitHeld, Release, Settle } op;
  int port = 1;
  std::string serial = "A";
};
Step Plug(int port, const std::string& serial = "A") { return {Step::Plug, port, serial}; }
Step Pull(int port) { return {Step::Pull, port}; }
// The application's callback for the next event waits until Release; AwaitHeld waits until
// it is waiting. Settle delivers every queued event.
const Step kHoldNext{Step::HoldNext}, kAwaitHeld{Step::AwaitHeld}, kRelease{Step::Release},
    kSettle{Step::Settle};

std::vector<Step> Cycles(int n) {
  std::vector<Step> steps;
  for (int i = 0; i < n; ++i) {
    steps.push_back(Plug(1));
    steps.push_back(Pull(1));
  }
  return steps;
}
std::string Repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + text;
  return out;
}

struct OrderCase {
  const char* name;
  int listeners;
  std::vector<Step> steps;
  // What the application sees, in order; empty where two listeners' queues interleave freely.
  std::string seen;
  std::vector<std::string> listed;  // serials listed at the end
};

const OrderCase kOrderCases[] = {
    {"PlugPull", 1, {Plug(1), Pull(1)}, "+A -A", {}},
    {"PlugPullPlug", 1, {Plug(1), Pull(1), Plug(1)}, "+A -A +A", {"A"}},
    // A loose cable: pulled, plugged and pulled again while the application handles the
    // first departure.
    {"LooseCableWhileADepartureIsHandled",
     1,
     {Plug(1), kSettle, kHoldNext, Pull(1), kAwaitHeld, Plug(1), Pull(1), kRelease},
     "+A -A +A -A",
     {}},
    {"LooseCableEndingPluggedIn",
     1,
     {Plug(1), kSettle, kHoldNext, Pull(1), kAwaitHeld, Plug(1), Pull(1), Plug(1), kRelease},
     "+A -A +A -A +A",
     {"A"}},
    {"PulledAndPluggedWhileTheArrivalIsHandled",
     1,
     {kHoldNext, Plug(1), kAwaitHeld, Pull(1), Plug(1), kRelease},
     "+A -A +A",
     {"A"}},
    {"ReplugAtAnotherPortWhileTheArrivalIsHandled",
     1,
     {kHoldNext, Plug(1), kAwaitHeld, Pull(1), Plug(2), kRelease},
     "+A -A +A",
     {"A"}},
    {"TwoPhonesWhileTheFirstArrivalIsHandled",
     1,
     {kHoldNext, Plug(1, "A"), kAwaitHeld, Plug(2, "B"), Pull(1), Plug(1, "A"), Pull(2), kRelease},
     "+A +B -A +A -B",
     {"A"}},
    {"FiftyFastCycles", 1, Cycles(50), Repeated("+A -A", 50), {}},
    // Each listener reports every event; one departure takes both records off the list.
    {"TwoListeners", 2, {Plug(1), kSettle, Pull(1)}, "+A +A -A", {}},
    {"TwoListenersLooseCable",
     2,
     {Plug(1), kSettle, kHoldNext, Pull(1), kAwaitHeld, Plug(1), Pull(1), Plug(1), kRelease},
     "",
     {"A"}},
    {"TwoListenersReplugAtAnotherPortWhileAnArrivalIsHandled",
     2,
     {kHoldNext, Plug(1), kAwaitHeld, Pull(1), Plug(2), Pull(2), kRelease},
     "",
     {}},
};

// Runs one case in a process of its own: the listeners' registrations last for the process.
void RunOrderCase(Source source, const OrderCase& c) {
  const KnownPhones phones;
  std::unique_ptr<Bus> bus = MakeBus(source);
  App app;

  ::testing::internal::CaptureStdout();  // the listeners' and the manager's trace lines
  for (int i = 0; i < c.listeners; ++i) Manager()->StartListen(&app, nullptr);
  for (const Step& step : c.steps) {
    switch (step.op) {
      case Step::Plug:
        bus->Plug(step.port, step.serial);
        break;
      case Step::Pull:
        bus->Pull(step.port);
        break;
      case Step::HoldNext:
        app.HoldNext();
        break;
      case Step::AwaitHeld:
        EXPECT_TRUE(app.AwaitHeld()) << "no event reached the application";
        break;
      case Step::Release:
        app.Release();
        break;
      case Step::Settle:
        qxp::testing::DrainUsbQueues();
        break;
    }
  }
  qxp::testing::DrainUsbQueues();
  ::testing::internal::GetCapturedStdout();

  if (!c.seen.empty()) {
    EXPECT_EQ(app.Seen(), c.seen);
  }
  EXPECT_EQ(ListedSerials(), c.listed) << "the application saw: " << app.Seen();
  app.DestroyUnreturned(Manager()->mDeviceList);
}

TEST(DeviceEventOrder, OnTheSimulatedBus) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.name);
    QX_IN_FRESH_PROCESS(RunOrderCase(Source::SimulatedBus, c));
  }
}

TEST(DeviceEventOrder, ThroughTheSysfsReaderFedKernelUevents) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.name);
    QX_IN_FRESH_PROCESS(RunOrderCase(Source::Sysfs, c));
  }
}

// A phone pulled while start-up reports it, from the application's own callback: its
// departure is reported too, and it is not left listed.
TEST(DeviceEvents, APhonePulledWhileStartUpReportsItIsNotLeftListed) {
  auto body = [&] {
    const KnownPhones phones;
    qxp::testing::SimUsbBus bus;
    const qxp::UsbObject phone = bus.Attach(Phone("A"));

    class PullingApp : public App {
     public:
      PullingApp(qxp::testing::SimUsbBus* bus, qxp::UsbObject phone) : bus_(bus), phone_(phone) {}
      int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
        App::AppleDevCallback(event, record, user);
        if (event == DeviceConnectedEnum) bus_->Detach(phone_);
        return 0;
      }

     private:
      qxp::testing::SimUsbBus* bus_;
      qxp::UsbObject phone_;
    } app(&bus, phone);

    ::testing::internal::CaptureStdout();
    Manager()->StartListen(&app, nullptr);
    bus.Drain();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app.Seen(), "+A -A");
    EXPECT_TRUE(Manager()->mDeviceList.empty());
    app.DestroyUnreturned(Manager()->mDeviceList);
  };
  QX_IN_FRESH_PROCESS(body());
}

// The application's callback waits for another thread that starts listening: that thread
// reports the attached phones to the application on itself and must not wait for the
// callback that waits for it.
TEST(DeviceEvents, ACallbackWaitingForAThreadThatStartsListeningDoesNotBlockIt) {
  auto body = [&] {
    const KnownPhones phones;
    qxp::testing::SimUsbBus bus;

    class StartingApp : public App {
     public:
      int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
        App::AppleDevCallback(event, record, user);
        if (event != DeviceConnectedEnum || started_.exchange(true)) return 0;
        std::promise<void> started;
        std::future<void> done = started.get_future();
        starter_ = std::thread([this, started = std::move(started)]() mutable {
          Manager()->StartListen(this, nullptr);
          started.set_value();
        });
        blocked_ = done.wait_for(kStuck) != std::future_status::ready;
        return 0;
      }
      std::atomic<bool> started_{false};
      std::thread starter_;
      bool blocked_ = false;
    } app;

    ::testing::internal::CaptureStdout();
    Manager()->StartListen(&app, nullptr);
    const qxp::UsbObject phone = bus.Attach(Phone("A"));
    bus.Drain();
    ASSERT_TRUE(app.starter_.joinable()) << "the arrival never reached the application";
    app.starter_.join();
    bus.Detach(phone);
    bus.Drain();
    ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(app.blocked_) << "StartListen on another thread waited for the callback";
    // The phone from the queue, again from the new listener's start-up, then one departure.
    EXPECT_EQ(app.Seen(), "+A +A -A");
    EXPECT_TRUE(Manager()->mDeviceList.empty());
    app.DestroyUnreturned(Manager()->mDeviceList);
  };
  QX_IN_FRESH_PROCESS(body());
}

qxp::testing::DeviceSpec UsableIphone() {
  qxp::testing::DeviceSpec spec;
  spec.services["com.apple.afc"] = {};
  return spec;
}

// Listening is started again on another thread while iOS and Android events reach the
// application (ThreadSanitizer watches what the threads share).
TEST(DeviceEvents, ListeningStartedAgainWhileEventsFlow) {
  auto body = [&] {
    const KnownPhones phones;
    qxp::testing::SimUsbBus bus;
    App app;

    ::testing::internal::CaptureStdout();
    Manager()->StartListen(&app, nullptr);  // iOS events come on this thread's run loop
    std::thread restarter([&app] {
      for (int i = 0; i < 4; ++i) Manager()->StartListen(&app, nullptr);
    });
    for (int i = 0; i < 20; ++i) {
      bus.Detach(bus.Attach(Phone("A")));
      qxp::testing::DeviceSim::Detach(qxp::testing::DeviceSim::Attach(UsableIphone()));
      qxtest::PumpLoop();
    }
    restarter.join();
    bus.Drain();
    qxtest::PumpLoop();
    ::testing::internal::GetCapturedStdout();

    const std::string seen = app.Seen();
    EXPECT_NE(seen.find("+A"), std::string::npos) << seen;
    EXPECT_NE(seen.find("-A"), std::string::npos) << seen;
    EXPECT_NE(seen.find("+ios"), std::string::npos) << seen;
    EXPECT_NE(seen.find("-ios"), std::string::npos) << seen;
    EXPECT_TRUE(Manager()->mDeviceList.empty()) << seen;  // every listener saw every departure
    app.DestroyUnreturned(Manager()->mDeviceList);
  };
  QX_IN_FRESH_PROCESS(body());
}

}  // namespace
