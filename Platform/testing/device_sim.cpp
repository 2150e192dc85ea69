// Test controls of the device simulator (qxp_testing/device_sim.h).
#include "qxp_testing/device_sim.h"

#include <stdexcept>

#include "sim/mobile_device_sim_state.h"

namespace qxp::testing {

using sim::R;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// The journal is kept from the moment the test library loads, before any test runs.
struct JournalOn {
  // Lets tests drive and inspect the simulator by editing the shared registry under its recursive
  // mutex. Attach, Detach and Post queue device messages for subscribers; FailCall and FailAlways
  // plant statuses for later framework calls; the query methods return copies or a shared peer
  // end. Handles stay valid after Reset, which drops devices, services and injected failures but
  // keeps the subscribers and the journal switch set here.
  JournalOn() {
    Lock lock(R().mu);
    R().keepJournal = true;
  }
} gJournalOn;
}  // namespace

// ---- DeviceSim ---------------------------------------------------------------------------

AMDeviceRef DeviceSim::Attach(DeviceSpec spec) {
  AMDeviceRef handle;
  {
    Lock lock(R().mu);
    auto& r = R();
    r.handles.push_back(std::make_unique<am_device>(am_device{r.nextSerial++}));
    handle = r.handles.back().get();
    auto state = std::make_shared<sim::DeviceState>();
    // Must come before the move below, which leaves spec's contents unspecified.
    state->paired = spec.paired;
    state->spec = std::move(spec);
    r.devices[handle] = state;
    r.order.push_back(handle);
  }
  // Queued after the device is registered and the lock released, so a subscriber that looks the
  // handle up finds it.
  sim::QueueDeviceMessage(handle, kADNCIMessageConnected);
  return handle;
}

// The device stays in the registry with its flags down, so its spec and pairing survive. The
// disconnect message is queued even for a handle that is not registered.
void DeviceSim::Detach(AMDeviceRef device, DetachServices services) {
  {
    Lock lock(R().mu);
    auto it = R().devices.find(device);
    if (it != R().devices.end()) {
      it->second->attached = false;
      it->second->connected = false;
      it->second->session = false;
    }
    if (services == DetachServices::kBreak)
      for (auto& [fd, service] : R().services)
        if (service->device == device) sim::BreakService(*service);
  }
  sim::QueueDeviceMessage(device, kADNCIMessageDisconnected);
}

void DeviceSim::Post(AMDeviceRef device, uint32_t message) {
  sim::QueueDeviceMessage(device, message);
}

void DeviceSim::SetValue(AMDeviceRef device, const std::string& domain, const std::string& key,
                         std::optional<PlistValue> value) {
  Lock lock(R().mu);
  auto it = R().devices.find(device);
  if (it == R().devices.end()) return;
  // operator[] creates a missing domain, so even erasing a key leaves an empty domain behind.
  auto& dict = it->second->spec.lockdown[domain];
  if (value)
    dict[key] = *value;
  else
    dict.erase(key);
}

namespace {
void CheckInjectable(const std::string& function) {
  if (!sim::CanInject(function))
    throw std::invalid_argument("device simulator: cannot fail " + function);
}
}  // namespace

// Positions count from 1 in the queue as it stands now. On an empty queue, n = 3 gives {0, 0,
// status}; a following n = 1 fills the first slot and keeps the third.
void DeviceSim::FailCall(const std::string& function, int n, MDStatus status) {
  CheckInjectable(function);
  if (n < 1) throw std::invalid_argument("device simulator: call number below 1");
  Lock lock(R().mu);
  auto& queue = R().failQueue[function];
  if (queue.size() < static_cast<size_t>(n)) queue.resize(static_cast<size_t>(n), 0);
  queue[static_cast<size_t>(n - 1)] = status;
}

void DeviceSim::FailAlways(const std::string& function, MDStatus status) {
  CheckInjectable(function);
  Lock lock(R().mu);
  // Status 0 lifts a standing failure; it does not touch statuses queued by FailCall.
  if (status == 0)
    R().failAlways.erase(function);
  else
    R().failAlways[function] = status;
}

std::vector<Call> DeviceSim::Journal() {
  Lock lock(R().mu);
  return R().journal;
}

std::vector<std::string> DeviceSim::JournalNames(AMDeviceRef device) {
  Lock lock(R().mu);
  std::vector<std::string> names;
  for (const Call& c : R().journal)
    if (c.device == device) names.push_back(c.function);
  return names;
}

void DeviceSim::ClearJournal() {
  Lock lock(R().mu);
  R().journal.clear();
}

namespace {
// Call with R().mu held, as this takes no lock itself. Null means the handle is not registered,
// which the queries report as false.
std::shared_ptr<sim::DeviceState> State(AMDeviceRef device) {
  auto it = R().devices.find(device);
  return it == R().devices.end() ? nullptr : it->second;
}
std::shared_ptr<sim::ServiceState> Service(int32_t socket) {
  auto it = R().services.find(socket);
  return it == R().services.end() ? nullptr : it->second;
}
}  // namespace

bool DeviceSim::IsConnected(AMDeviceRef device) {
  Lock lock(R().mu);
  auto s = State(device);
  return s && s->connected;
}

bool DeviceSim::InSession(AMDeviceRef device) {
  Lock lock(R().mu);
  auto s = State(device);
  return s && s->session;
}

bool DeviceSim::IsPaired(AMDeviceRef device) {
  Lock lock(R().mu);
  auto s = State(device);
  return s && s->paired;
}

int DeviceSim::Subscriptions() {
  Lock lock(R().mu);
  return static_cast<int>(R().subscribers.size());
}

std::shared_ptr<PeerEnd> DeviceSim::Peer(int32_t socket) {
  Lock lock(R().mu);
  auto s = Service(socket);
  // A scripted peer's end is withheld because its script is the one speaking on it.
  if (!s || s->scripted) return nullptr;
  // Once the library has closed its socket only the weak reference is left, so this finds the end
  // only while someone still holds it.
  return s->peer ? s->peer : s->closedPeer.lock();
}

int DeviceSim::SocketCloses(int32_t socket) {
  Lock lock(R().mu);
  auto s = Service(socket);
  return s ? s->closes : 0;
}

// Returns true when the delivery was queued, not when the callback has run. It needs a listener
// with a loop and a name that was observed beforehand.
bool DeviceSim::DeliverNotification(int32_t socket, const std::string& name) {
  Lock lock(R().mu);
  auto s = Service(socket);
  if (!s || !s->listener || !s->listenerLoop) return false;
  bool observed = false;
  for (const auto& n : s->observed) observed = observed || n == name;
  if (!observed) return false;
  // The queued work holds the service weakly and remembers the listener generation, so it neither
  // keeps a closed service alive nor reaches a listener registered later.
  std::weak_ptr<sim::ServiceState> weak = s;
  uint64_t generation = s->listenerGeneration;
  s->listenerLoop->Perform([weak, generation, name] {
    AMDNotificationCallback callback;
    void* context;
    {
      Lock lock(R().mu);
      auto service = weak.lock();
      // Dropped when the proxy was shut down, its socket closed or replaced meanwhile.
      if (!service || service->listenerGeneration != generation || !service->listener) return;
      callback = service->listener;
      context = service->listenerContext;
    }
    // Called after the lock is released, so a slow callback does not hold up other threads that
    // need the registry.
    callback(name.c_str(), context);
  });
  return true;
}

std::vector<std::string> DeviceSim::ObservedNames(int32_t socket) {
  Lock lock(R().mu);
  auto s = Service(socket);
  return s ? s->observed : std::vector<std::string>{};
}

std::vector<std::string> DeviceSim::PostedNames(int32_t socket) {
  Lock lock(R().mu);
  auto s = Service(socket);
  return s ? s->posted : std::vector<std::string>{};
}

bool DeviceSim::ProxyShutDown(int32_t socket) {
  Lock lock(R().mu);
  auto s = Service(socket);
  return s && s->shutDown;
}

void DeviceSim::Reset() {
  std::vector<sim::Registry::PeerThread> threads;
  {
    Lock lock(R().mu);
    auto& r = R();
    // Work queued earlier carries the old number and is dropped when it runs.
    ++r.generation;
    // Code that still holds a state object sees the device as gone after the map lets go of it.
    for (auto& [handle, state] : r.devices) state->attached = false;
    r.devices.clear();
    r.order.clear();
    // Subscribers stay: the framework never unsubscribes, and a process-long subscriber
    // (the notification singleton) must hear the next test's devices.
    r.journal.clear();
    r.failQueue.clear();
    r.failAlways.clear();
    // Old AFC connections and proxies answer gone; old library sockets see the end.
    for (auto& [fd, service] : r.services) sim::BreakService(*service);
    r.services.clear();
    // Closing the simulator's ends wakes every scripted peer blocked on its socket.
    for (auto& weak : r.peerEnds)
      if (auto end = weak.lock()) end->abort();
    r.peerEnds.clear();
    // Moved out so the joins below run without the lock; a peer thread that needs the registry
    // could otherwise never finish.
    threads.swap(r.peerThreads);
  }
  for (auto& t : threads) t.thread.join();
}

}  // namespace qxp::testing
