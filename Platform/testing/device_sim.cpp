// Test controls of the device simulator (qxp_testing/device_sim.h).
#include "qxp_testing/device_sim.h"

#include <cerrno>
#include <stdexcept>
#include <linux/sockios.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "plistCpp/Plist.hpp"
#include "sim/mobile_device_sim_state.h"

namespace qxp::testing {

using sim::R;
using Lock = std::lock_guard<std::recursive_mutex>;

// ---- PeerEnd -----------------------------------------------------------------------------

PeerEnd::PeerEnd(int fd) : fd_(fd) {}
PeerEnd::~PeerEnd() { close(); }

bool PeerEnd::readExact(size_t n, std::string* out) {
  out->clear();
  while (out->size() < n) {
    char buffer[4096];
    size_t want = std::min(sizeof buffer, n - out->size());
    ssize_t got = ::recv(fd_, buffer, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

bool PeerEnd::readFrame(std::string* body) {
  std::string prefix;
  if (!readExact(4, &prefix)) return false;
  uint32_t n = (uint32_t(uint8_t(prefix[0])) << 24) | (uint32_t(uint8_t(prefix[1])) << 16) |
               (uint32_t(uint8_t(prefix[2])) << 8) | uint32_t(uint8_t(prefix[3]));
  return readExact(n, body);
}

bool PeerEnd::writeRaw(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool PeerEnd::waitUntilRead() {
  for (;;) {
    if (stopped_.load()) return false;
    int unread = 0;
    if (::ioctl(fd_, SIOCOUTQ, &unread) != 0) return false;
    if (unread == 0) return true;  // also once the library's end is closed
    ::sched_yield();
  }
}

bool PeerEnd::writeFrame(const std::string& body) {
  uint32_t n = static_cast<uint32_t>(body.size());
  std::string prefix{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  return writeRaw(prefix + body);
}

bool PeerEnd::readPlist(PlistValue* value) {
  std::string body;
  if (!readFrame(&body)) return false;
  try {
    Plist::readPlist(body.data(), static_cast<int64_t>(body.size()), *value);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool PeerEnd::writePlist(const PlistValue& value) {
  std::vector<char> xml;
  try {
    Plist::writePlistXML(xml, value);
  } catch (const std::exception&) {
    return false;
  }
  return writeFrame(std::string(xml.begin(), xml.end()));
}

std::string PeerEnd::readToEnd() {
  std::string all;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return all;
    all.append(buffer, static_cast<size_t>(got));
  }
}

void PeerEnd::shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

bool PeerEnd::readEof() {
  char c;
  for (;;) {
    ssize_t got = ::recv(fd_, &c, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    return got == 0;
  }
}

void PeerEnd::close() {
  // Shutting down first wakes a peer thread blocked in recv on this end.
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  closed_ = true;
  stopped_.store(true);
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
}

void PeerEnd::abort() {
  std::lock_guard<std::mutex> lock(mu_);
  stopped_.store(true);
  if (!closed_) ::shutdown(fd_, SHUT_RDWR);
}

// ---- DeviceSim ---------------------------------------------------------------------------

AMDeviceRef DeviceSim::Attach(DeviceSpec spec) {
  AMDeviceRef handle;
  {
    Lock lock(R().mu);
    auto& r = R();
    r.handles.push_back(std::make_unique<am_device>(am_device{r.nextSerial++}));
    handle = r.handles.back().get();
    auto state = std::make_shared<sim::DeviceState>();
    state->paired = spec.paired;
    state->spec = std::move(spec);
    r.devices[handle] = state;
    r.order.push_back(handle);
  }
  sim::QueueDeviceMessage(handle, kADNCIMessageConnected);
  return handle;
}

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
  if (!s || s->scripted) return nullptr;
  return s->peer ? s->peer : s->closedPeer.lock();
}

int DeviceSim::SocketCloses(int32_t socket) {
  Lock lock(R().mu);
  auto s = Service(socket);
  return s ? s->closes : 0;
}

bool DeviceSim::DeliverNotification(int32_t socket, const std::string& name) {
  Lock lock(R().mu);
  auto s = Service(socket);
  if (!s || !s->listener || !s->listenerLoop) return false;
  bool observed = false;
  for (const auto& n : s->observed) observed = observed || n == name;
  if (!observed) return false;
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
    ++r.generation;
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
    threads.swap(r.peerThreads);
  }
  for (auto& t : threads) t.thread.join();
}

}  // namespace qxp::testing
