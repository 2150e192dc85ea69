// Device simulator behind qxp/mobile_device.h: device notifications, connection, pairing,
// sessions, lockdown values, services on real socketpairs, application lookup, the
// notification proxy and service socket I/O. AFC lives in mobile_device_sim_afc.cpp.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <set>

#include <boost/any.hpp>

#include "sim/mobile_device_sim_state.h"

namespace qxp {
namespace sim {

Registry& R() {
  static Registry* registry = new Registry;  // never destroyed: handles outlive every test
  return *registry;
}

std::optional<MDStatus> Injected(const std::string& function) {
  Registry& r = R();
  auto q = r.failQueue.find(function);
  if (q != r.failQueue.end() && !q->second.empty()) {
    MDStatus s = q->second.front();
    q->second.pop_front();
    if (s != 0) return s;
  }
  auto a = r.failAlways.find(function);
  if (a != r.failAlways.end()) return a->second;
  return std::nullopt;
}

bool CanInject(const std::string& function) {
  // Every function that consults Injected().
  static const std::set<std::string> kNames = {"AMDeviceNotificationSubscribe",
                                               "AMDeviceConnect",
                                               "AMDeviceDisconnect",
                                               "AMDeviceStartSession",
                                               "AMDeviceStopSession",
                                               "AMDevicePair",
                                               "AMDeviceValidatePairing",
                                               "AMDeviceIsPaired",
                                               "AMDeviceCopyValue",
                                               "AMDeviceStartService",
                                               "AMDeviceLookupApplications",
                                               "AMDListenForNotifications",
                                               "AMDObserveNotification",
                                               "AMDPostNotification",
                                               "AMDShutdownNotificationProxy",
                                               "MDSocketSend",
                                               "MDSocketRecv",
                                               "AFCConnectionOpen",
                                               "AFCConnectionClose",
                                               "AFCConnectionProcessOperation",
                                               "AFCConnectionCopyLastErrorInfo",
                                               "AFCOperationCreateSetModTime",
                                               "AFCOperationGetResultStatus",
                                               "AFCDeviceInfoOpen",
                                               "AFCFileInfoOpen",
                                               "AFCKeyValueRead",
                                               "AFCKeyValueClose",
                                               "AFCDirectoryOpen",
                                               "AFCDirectoryRead",
                                               "AFCDirectoryClose",
                                               "AFCDirectoryCreate",
                                               "AFCRemovePath",
                                               "AFCRenamePath",
                                               "AFCLinkPath",
                                               "AFCFileRefOpen",
                                               "AFCFileRefRead",
                                               "AFCFileRefWrite",
                                               "AFCFileRefSeek",
                                               "AFCFileRefTell",
                                               "AFCFileRefSetFileSize",
                                               "AFCFileRefClose"};
  return kNames.count(function) != 0;
}

void BreakService(ServiceState& service) {
  service.broken = true;
  service.listener = nullptr;
  service.listenerGeneration = 0;
  auto end = service.peer ? service.peer : service.closedPeer.lock();
  if (end) end->abort();
}

MDStatus Record(const std::string& function, AMDeviceRef device, const std::string& argument,
                MDStatus status) {
  if (R().keepJournal) R().journal.push_back(testing::Call{function, device, argument, status});
  return status;
}

PlistDictionary KeepAttributes(const PlistDictionary& attributes, const PlistArray& names) {
  PlistDictionary kept;
  for (const PlistValue& name : names) {
    const auto* text = boost::any_cast<std::string>(&name);
    if (!text) continue;
    auto a = attributes.find(*text);
    if (a != attributes.end()) kept[*text] = a->second;
  }
  return kept;
}

void QueueDeviceMessage(AMDeviceRef device, uint32_t message) {
  Registry& r = R();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  uint64_t generation = r.generation;
  for (const Subscriber& s : r.subscribers) {
    auto callback = s.callback;
    void* context = s.context;
    s.loop->Perform([callback, context, device, message, generation] {
      {
        std::lock_guard<std::recursive_mutex> lock(R().mu);
        if (R().generation != generation) return;
      }
      am_device_notification_callback_info info{device, message};
      callback(&info, context);
    });
  }
}

namespace {

// The device's state under the lock, or null when unknown.
std::shared_ptr<DeviceState> Find(AMDeviceRef device) {
  auto it = R().devices.find(device);
  return it == R().devices.end() ? nullptr : it->second;
}

// Common start of a device call: injected status, then gone device.
std::optional<MDStatus> Precheck(const char* function, AMDeviceRef device,
                                 std::shared_ptr<DeviceState>* state) {
  if (auto s = Injected(function)) return s;
  *state = Find(device);
  if (!*state || !(*state)->attached) return testing::kSimDeviceGone;
  return std::nullopt;
}

std::string Text(const char* s) { return s ? s : ""; }

}  // namespace
}  // namespace sim

using sim::R;
using sim::Record;

MDStatus AMDeviceNotificationSubscribe(am_device_notification_callback callback, uint32_t unused0,
                                       uint32_t unused1, void* context,
                                       am_device_notification** subscription) {
  sim::Registry& r = R();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  if (auto s = sim::Injected("AMDeviceNotificationSubscribe"))
    return Record("AMDeviceNotificationSubscribe", nullptr, "", *s);
  if (!callback || !subscription)
    return Record("AMDeviceNotificationSubscribe", nullptr, "", testing::kSimBadArgument);
  auto loop = RunLoop::Current();
  r.subscribers.push_back(sim::Subscriber{callback, context, loop});
  r.subscriptions.push_back(std::make_unique<am_device_notification>(
      am_device_notification{static_cast<int>(r.subscriptions.size())}));
  *subscription = r.subscriptions.back().get();
  uint64_t generation = r.generation;
  for (AMDeviceRef device : r.order) {
    if (!r.devices[device]->attached) continue;
    loop->Perform([callback, context, device, generation] {
      {
        std::lock_guard<std::recursive_mutex> lock(R().mu);
        if (R().generation != generation) return;
      }
      am_device_notification_callback_info info{device, kADNCIMessageConnected};
      callback(&info, context);
    });
  }
  return Record("AMDeviceNotificationSubscribe", nullptr, "", 0);
}

MDStatus AMDeviceConnect(AMDeviceRef device) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDeviceConnect", device, &d))
    return Record("AMDeviceConnect", device, "", *s);
  d->connected = true;
  return Record("AMDeviceConnect", device, "", 0);
}

MDStatus AMDeviceDisconnect(AMDeviceRef device) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDeviceDisconnect", device, &d))
    return Record("AMDeviceDisconnect", device, "", *s);
  d->connected = false;
  d->session = false;
  return Record("AMDeviceDisconnect", device, "", 0);
}

MDStatus AMDeviceStartSession(AMDeviceRef device) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDeviceStartSession", device, &d))
    return Record("AMDeviceStartSession", device, "", *s);
  if (!d->connected) return Record("AMDeviceStartSession", device, "", testing::kSimNotConnected);
  if (!d->paired) return Record("AMDeviceStartSession", device, "", testing::kSimNotPaired);
  d->session = true;
  return Record("AMDeviceStartSession", device, "", 0);
}

MDStatus AMDeviceStopSession(AMDeviceRef device) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDeviceStopSession", device, &d))
    return Record("AMDeviceStopSession", device, "", *s);
  if (!d->session) return Record("AMDeviceStopSession", device, "", testing::kSimNoSession);
  d->session = false;
  return Record("AMDeviceStopSession", device, "", 0);
}

MDStatus AMDevicePair(AMDeviceRef device) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDevicePair", device, &d))
    return Record("AMDevicePair", device, "", *s);
  if (!d->connected) return Record("AMDevicePair", device, "", testing::kSimNotConnected);
  if (d->spec.pairStatus == 0) d->paired = true;
  return Record("AMDevicePair", device, "", d->spec.pairStatus);
}

MDStatus AMDeviceValidatePairing(AMDeviceRef device) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDeviceValidatePairing", device, &d))
    return Record("AMDeviceValidatePairing", device, "", *s);
  if (!d->connected)
    return Record("AMDeviceValidatePairing", device, "", testing::kSimNotConnected);
  return Record("AMDeviceValidatePairing", device, "", d->spec.validateStatus);
}

uint32_t AMDeviceIsPaired(AMDeviceRef device) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::shared_ptr<sim::DeviceState> d;
  if (sim::Precheck("AMDeviceIsPaired", device, &d))
    return Record("AMDeviceIsPaired", device, "", 0);
  return Record("AMDeviceIsPaired", device, "", d->paired ? 1 : 0);
}

std::unique_ptr<PlistValue> AMDeviceCopyValue(AMDeviceRef device, const char* domain,
                                              const char* key) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::string argument = sim::Text(domain) + "/" + (key ? key : "(null)");
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDeviceCopyValue", device, &d)) {
    Record("AMDeviceCopyValue", device, argument, *s);
    return nullptr;
  }
  if (!d->connected || !d->session) {
    Record("AMDeviceCopyValue", device, argument,
           d->connected ? testing::kSimNoSession : testing::kSimNotConnected);
    return nullptr;
  }
  auto dom = d->spec.lockdown.find(sim::Text(domain));
  std::unique_ptr<PlistValue> value;
  if (dom != d->spec.lockdown.end()) {
    if (!key) {
      value = std::make_unique<PlistValue>(dom->second);
    } else {
      auto it = dom->second.find(key);
      if (it != dom->second.end()) value = std::make_unique<PlistValue>(it->second);
    }
  }
  Record("AMDeviceCopyValue", device, argument, value ? 0 : testing::kSimNoValue);
  return value;
}

MDStatus AMDeviceStartService(AMDeviceRef device, const char* serviceName, int32_t* socket,
                              uint32_t* extra) {
  sim::Registry& r = R();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  std::string name = sim::Text(serviceName);
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDeviceStartService", device, &d))
    return Record("AMDeviceStartService", device, name, *s);
  if (!serviceName || !socket)
    return Record("AMDeviceStartService", device, name, testing::kSimBadArgument);
  if (!d->connected) return Record("AMDeviceStartService", device, name, testing::kSimNotConnected);
  if (!d->session) return Record("AMDeviceStartService", device, name, testing::kSimNoSession);
  auto spec = d->spec.services.find(name);
  if (spec == d->spec.services.end())
    return Record("AMDeviceStartService", device, name, testing::kSimNoSuchService);
  if (spec->second.startStatus != 0)
    return Record("AMDeviceStartService", device, name, spec->second.startStatus);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return Record("AMDeviceStartService", device, name, testing::kSimBadArgument);
  // The library's end gets a number above every one handed out before (never 0, which callers
  // read as "no service"), so a socket the library closed keeps failing with EBADF instead of
  // reaching a later service. Only when the numbers run out do they start again from below.
  int moved = ::fcntl(fds[0], F_DUPFD_CLOEXEC, r.nextSocketNumber);
  if (moved < 0) moved = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 1);
  ::close(fds[0]);
  if (moved < 0) {
    ::close(fds[1]);
    return Record("AMDeviceStartService", device, name, testing::kSimBadArgument);
  }
  fds[0] = moved;
  r.nextSocketNumber = moved + 1;
  auto service = std::make_shared<sim::ServiceState>();
  service->fd = fds[0];
  service->device = device;
  service->name = name;
  service->afc = spec->second.afc;
  service->peer = std::make_shared<testing::PeerEnd>(fds[1]);
  // Forget ends that are gone and join scripted peers that finished, so that many services
  // in one process hold no descriptors or threads beyond the ones in use.
  r.peerEnds.erase(std::remove_if(r.peerEnds.begin(), r.peerEnds.end(),
                                  [](const auto& end) { return end.expired(); }),
                   r.peerEnds.end());
  r.peerEnds.push_back(service->peer);
  for (auto it = r.peerThreads.begin(); it != r.peerThreads.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = r.peerThreads.erase(it);
    } else {
      ++it;
    }
  }
  if (spec->second.peer) {
    service->scripted = true;
    auto peer = service->peer;
    auto script = spec->second.peer;
    auto done = std::make_shared<std::atomic<bool>>(false);
    r.peerThreads.push_back(sim::Registry::PeerThread{std::thread([peer, script, done] {
                                                        script(*peer);
                                                        peer->close();
                                                        done->store(true);
                                                      }),
                                                      done});
  }
  r.services[fds[0]] = service;
  r.openSockets.insert(fds[0]);
  *socket = fds[0];
  if (extra) *extra = 0;
  return Record("AMDeviceStartService", device, name, 0);
}

MDStatus AMDeviceLookupApplications(AMDeviceRef device, const PlistDictionary& options,
                                    PlistDictionary* result) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::shared_ptr<sim::DeviceState> d;
  if (auto s = sim::Precheck("AMDeviceLookupApplications", device, &d))
    return Record("AMDeviceLookupApplications", device, "", *s);
  if (!result) return Record("AMDeviceLookupApplications", device, "", testing::kSimBadArgument);
  if (!d->connected || !d->session)
    return Record("AMDeviceLookupApplications", device, "",
                  d->connected ? testing::kSimNoSession : testing::kSimNotConnected);
  const PlistArray* wanted = nullptr;
  auto it = options.find("ReturnAttributes");
  if (it != options.end()) wanted = boost::any_cast<PlistArray>(&it->second);
  PlistDictionary answer;
  for (const auto& [bundle, attributes] : d->spec.apps) {
    const auto* dict = boost::any_cast<PlistDictionary>(&attributes);
    if (!wanted || !dict) {
      answer[bundle] = attributes;
      continue;
    }
    answer[bundle] = sim::KeepAttributes(*dict, *wanted);
  }
  *result = std::move(answer);
  return Record("AMDeviceLookupApplications", device, "", 0);
}

// ---- Notification proxy --------------------------------------------------------------

namespace {
std::shared_ptr<sim::ServiceState> FindService(int32_t socket) {
  auto it = R().services.find(socket);
  return it == R().services.end() ? nullptr : it->second;
}
}  // namespace

MDStatus AMDListenForNotifications(int32_t socket, AMDNotificationCallback callback,
                                   void* context) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  std::string argument = std::to_string(socket);
  auto service = FindService(socket);
  AMDeviceRef device = service ? service->device : nullptr;
  if (auto s = sim::Injected("AMDListenForNotifications"))
    return Record("AMDListenForNotifications", device, argument, *s);
  if (!service || !callback || service->closes > 0)
    return Record("AMDListenForNotifications", device, argument, testing::kSimBadArgument);
  if (service->broken)
    return Record("AMDListenForNotifications", device, argument, testing::kSimDeviceGone);
  service->listener = callback;
  service->listenerContext = context;
  service->listenerLoop = RunLoop::Current();
  service->listenerGeneration = ++R().listenerGeneration;
  service->shutDown = false;
  return Record("AMDListenForNotifications", device, argument, 0);
}

MDStatus AMDObserveNotification(int32_t socket, const char* name) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  auto service = FindService(socket);
  AMDeviceRef device = service ? service->device : nullptr;
  if (auto s = sim::Injected("AMDObserveNotification"))
    return Record("AMDObserveNotification", device, sim::Text(name), *s);
  if (!service || !name || service->closes > 0)
    return Record("AMDObserveNotification", device, sim::Text(name), testing::kSimBadArgument);
  if (service->broken)
    return Record("AMDObserveNotification", device, sim::Text(name), testing::kSimDeviceGone);
  service->observed.push_back(name);
  return Record("AMDObserveNotification", device, name, 0);
}

MDStatus AMDPostNotification(int32_t socket, const char* name, const void* userInfo) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  auto service = FindService(socket);
  AMDeviceRef device = service ? service->device : nullptr;
  if (auto s = sim::Injected("AMDPostNotification"))
    return Record("AMDPostNotification", device, sim::Text(name), *s);
  if (!service || !name || service->closes > 0)
    return Record("AMDPostNotification", device, sim::Text(name), testing::kSimBadArgument);
  if (service->broken)
    return Record("AMDPostNotification", device, sim::Text(name), testing::kSimDeviceGone);
  service->posted.push_back(name);
  return Record("AMDPostNotification", device, name, 0);
}

MDStatus AMDShutdownNotificationProxy(int32_t socket) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  auto service = FindService(socket);
  AMDeviceRef device = service ? service->device : nullptr;
  if (auto s = sim::Injected("AMDShutdownNotificationProxy"))
    return Record("AMDShutdownNotificationProxy", device, std::to_string(socket), *s);
  if (!service)
    return Record("AMDShutdownNotificationProxy", device, std::to_string(socket),
                  testing::kSimBadArgument);
  if (service->broken)
    return Record("AMDShutdownNotificationProxy", device, std::to_string(socket),
                  testing::kSimDeviceGone);
  service->shutDown = true;
  service->listener = nullptr;
  service->listenerGeneration = 0;
  return Record("AMDShutdownNotificationProxy", device, std::to_string(socket), 0);
}

// ---- Service sockets -----------------------------------------------------------------

namespace {
// An injected failure of a socket call: -1 with errno EIO, nothing sent or received.
bool InjectedSocketFailure(const char* function, int32_t socket) {
  if (!sim::Injected(function)) return false;
  auto service = FindService(socket);
  Record(function, service ? service->device : nullptr, std::to_string(socket), EIO);
  errno = EIO;
  return true;
}

// A private descriptor of an open service socket for one send or receive, so that a close
// meanwhile cannot send the bytes to whatever descriptor takes the number next. -1 with the
// errno of the refusal: EIO for an injected failure, EBADF for a socket that the library
// closed or that AMDeviceStartService never handed out.
int Borrow(const char* function, int32_t socket) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  if (InjectedSocketFailure(function, socket)) return -1;
  if (!R().openSockets.count(socket)) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
}
}  // namespace

ssize_t MDSocketSend(int32_t socket, const void* bytes, size_t length) {
  int fd = Borrow("MDSocketSend", socket);
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = ::send(fd, bytes, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return n;
}

ssize_t MDSocketRecv(int32_t socket, void* buffer, size_t length) {
  int fd = Borrow("MDSocketRecv", socket);
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = ::recv(fd, buffer, length, 0);
  } while (n < 0 && errno == EINTR);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return n;
}

int MDSocketClose(int32_t socket) {
  std::lock_guard<std::recursive_mutex> lock(R().mu);
  auto service = FindService(socket);
  AMDeviceRef device = service ? service->device : nullptr;
  Record("MDSocketClose", device, std::to_string(socket), 0);
  if (service) {
    ++service->closes;
    service->listener = nullptr;
    service->listenerGeneration = 0;
    if (service->peer) {
      service->closedPeer = service->peer;
      service->peer.reset();
    }
  }
  // A second close, or a descriptor that is no service socket, must not close whatever
  // descriptor has that number now.
  if (!R().openSockets.erase(socket)) return -1;
  return ::close(socket) == 0 ? 0 : -1;
}

}  // namespace qxp
