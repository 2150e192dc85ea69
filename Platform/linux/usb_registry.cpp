// The USB layer's registry and notification machinery (qxp/usb.h). Devices come from the
// chosen source: the sysfs reader by default, or the simulated bus that tests drive.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qxp/dispatch.h"
#include "qxp/usb.h"
#include "usb_registry.h"

namespace qxp {

struct UsbMatching {
  bool matchesUsbDevices = false;
  int refs = 1;
};

struct UsbNotifyPort {
  SerialQueue* queue = nullptr;
};

struct UsbIterator {
  UsbNotifyPort* port = nullptr;
  UsbNotificationType type = UsbNotificationType::FirstMatch;
  bool matchesUsbDevices = false;
  UsbNotificationHandler handler = nullptr;
  void* context = nullptr;
  // One arrival or departure; `order` numbers the events of the whole bus as they happened.
  struct Event {
    UsbObject id;
    uint64_t order;
  };
  std::deque<Event> pending;  // each entry holds one reference for the caller
  // The event the handler took last, until it asks for the next one: it is still handling it.
  std::optional<uint64_t> inHand;
  bool armed = false;
};

namespace {

constexpr uint32_t kMasterPortNumber = 2563;
constexpr const char* kDefaultSysfsRoot = "/sys/bus/usb/devices";

struct Device {
  usb_internal::DeviceInfo info;
  bool attached = true;
  int refs = 0;
};

struct Registry {
  std::mutex mutex;
  bool simulated = false;
  bool masterPortFails = false;
  std::string sysfsRoot = kDefaultSysfsRoot;
  bool followUevents = true;
  std::once_flag sysfsStarted;

  UsbObject nextId = 0x1000;
  std::map<UsbObject, Device> devices;
  std::vector<UsbObject> attachOrder;
  // Ports, iterators and descriptions live until the process ends (clients keep pointers).
  std::deque<UsbMatching> matchings;
  std::deque<UsbNotifyPort> ports;
  std::deque<UsbIterator> iterators;
  std::vector<SerialQueue*> queues;

  uint64_t events = 0;  // numbers the bus's events in the order they happened
  uint64_t posted = 0;
  std::atomic<uint64_t> ran{0};
};

// Never destroyed: the uevent thread and queue workers may use it while the process exits.
Registry& R() {
  static Registry* registry = new Registry;
  return *registry;
}

bool IsRegistered(const Registry& r, const UsbIterator* it) {
  for (const UsbIterator& candidate : r.iterators)
    if (&candidate == it) return true;
  return false;
}

bool IsKnownPort(const Registry& r, const UsbNotifyPort* port) {
  for (const UsbNotifyPort& candidate : r.ports)
    if (&candidate == port) return true;
  return false;
}

bool IsKnownMatching(const Registry& r, const UsbMatching* m) {
  for (const UsbMatching& candidate : r.matchings)
    if (&candidate == m) return true;
  return false;
}

// Drops a reference; forgets a detached device once nobody holds it. Caller holds the lock.
void Unref(Registry& r, UsbObject id) {
  auto found = r.devices.find(id);
  if (found == r.devices.end()) return;
  Device& d = found->second;
  if (d.refs > 0) --d.refs;
  if (!d.attached && d.refs == 0) r.devices.erase(found);
}

// True when no other iterator of the same port holds, or is still handling, an event older
// than the next one of `it`: a port hands out its arrivals and departures in the order the
// bus gave them, also when they wait in different iterators, and one at a time, also when a
// handler runs off the port's queue (a first pass on the registering thread). Caller holds
// the lock.
bool NextIsOldestOfPort(const Registry& r, const UsbIterator& it) {
  if (it.pending.empty()) return false;
  const uint64_t next = it.pending.front().order;
  for (const UsbIterator& other : r.iterators) {
    if (&other == &it || other.port != it.port) continue;
    if (!other.pending.empty() && other.pending.front().order < next) return false;
    if (other.inHand && *other.inHand < next) return false;
  }
  return true;
}

// Queues one handler call for an armed notification whose next event is the port's oldest.
// The notification stays disarmed until the handler drains the iterator again. Caller holds
// the lock.
void PostIfDue(Registry& r, UsbIterator& it) {
  if (!it.armed || it.port->queue == nullptr || !NextIsOldestOfPort(r, it)) return;
  it.armed = false;
  ++r.posted;
  UsbNotificationHandler handler = it.handler;
  void* context = it.context;
  UsbIterator* iterator = &it;
  Registry* registry = &r;
  it.port->queue->Async([handler, context, iterator, registry] {
    handler(context, iterator);
    registry->ran.fetch_add(1);
  });
}

// Puts the bus's event `order` for the device into the iterator and, when the notification
// is armed and nothing older waits on its port, queues its handler. Caller holds the lock.
void Feed(Registry& r, UsbIterator& it, UsbObject id, uint64_t order) {
  it.pending.push_back({id, order});
  ++r.devices[id].refs;
  PostIfDue(r, it);
}

// Cuts a registry name longer than kUsbNameSize - 1 bytes there, moved back to the start of
// a character so that a UTF-8 sequence is not split.
std::string CutName(std::string name) {
  size_t end = kUsbNameSize - 1;
  for (int k = 0; k < 3 && end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80; ++k)
    --end;
  name.resize(end);
  return name;
}

void StartSysfsOnce(Registry& r) {
  std::string root;
  bool follow = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.simulated) return;
    root = r.sysfsRoot;
    follow = r.followUevents;
  }
  std::call_once(r.sysfsStarted, [&] { usb_internal::SysfsStart(root, follow); });
}

}  // namespace

namespace usb_internal {

UsbObject Attach(DeviceInfo info) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  UsbObject id = r.nextId++;
  if (info.name.size() >= kUsbNameSize) info.name = CutName(std::move(info.name));
  r.devices[id].info = std::move(info);
  r.attachOrder.push_back(id);
  const uint64_t order = ++r.events;
  for (UsbIterator& it : r.iterators)
    if (it.type == UsbNotificationType::FirstMatch && it.matchesUsbDevices) Feed(r, it, id, order);
  return id;
}

void Detach(UsbObject id) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.devices.find(id);
  if (found == r.devices.end() || !found->second.attached) return;
  found->second.attached = false;
  r.attachOrder.erase(std::remove(r.attachOrder.begin(), r.attachOrder.end(), id),
                      r.attachOrder.end());
  const uint64_t order = ++r.events;
  for (UsbIterator& it : r.iterators)
    if (it.type == UsbNotificationType::Terminate && it.matchesUsbDevices) Feed(r, it, id, order);
  found = r.devices.find(id);
  if (found != r.devices.end() && found->second.refs == 0) r.devices.erase(found);
}

void UseSimulated() {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.simulated = true;
}

void UseSysfs(std::string root, bool followUevents) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.simulated = false;
  r.sysfsRoot = std::move(root);
  r.followUevents = followUevents;
}

void SetMasterPortFails(bool fails) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.masterPortFails = fails;
}

void DrainQueues() {
  Registry& r = R();
  for (;;) {
    std::vector<SerialQueue*> queues;
    uint64_t posted = 0;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      queues = r.queues;
      posted = r.posted;
    }
    for (SerialQueue* q : queues) q->Drain();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.posted == posted && r.ran.load() == posted) return;
  }
}

std::vector<std::string> QueueLabels() {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::string> labels;
  for (SerialQueue* q : r.queues) labels.push_back(q->Label());
  return labels;
}

std::string SysfsRoot() {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.sysfsRoot;
}

}  // namespace usb_internal

UsbMatching* UsbServiceMatching(const char* className) {
  if (className == nullptr) return nullptr;
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.matchings.emplace_back();
  r.matchings.back().matchesUsbDevices = std::strcmp(className, "IOUSBDevice") == 0;
  return &r.matchings.back();
}

void UsbMatchingRetain(UsbMatching* matching) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (matching != nullptr && IsKnownMatching(r, matching) && matching->refs > 0) ++matching->refs;
}

void UsbMatchingRelease(UsbMatching* matching) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (matching != nullptr && IsKnownMatching(r, matching) && matching->refs > 0) --matching->refs;
}

int UsbGetMasterPort(uint32_t* port) {
  if (port == nullptr) return kUsbErrorBadArgument;
  Registry& r = R();
  bool available = false;
  std::string root;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.simulated) {
      available = !r.masterPortFails;
    } else {
      root = r.sysfsRoot;
    }
  }
  if (!root.empty()) available = usb_internal::SysfsAvailable(root);
  if (!available) {
    *port = 0;
    return kUsbErrorNotAvailable;
  }
  // The sysfs reader starts with the first port, so a first-match iterator made on it
  // already holds every attached device.
  StartSysfsOnce(r);
  *port = kMasterPortNumber;
  return kUsbSuccess;
}

UsbNotifyPort* UsbNotifyPortCreate(uint32_t masterPort) {
  if (masterPort != kMasterPortNumber) return nullptr;
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.ports.emplace_back();
  return &r.ports.back();
}

void UsbNotifyPortSetQueue(UsbNotifyPort* port, SerialQueue* queue) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (port == nullptr || !IsKnownPort(r, port)) return;
  port->queue = queue;
  if (queue != nullptr && std::find(r.queues.begin(), r.queues.end(), queue) == r.queues.end())
    r.queues.push_back(queue);
}

int UsbAddMatchingNotification(UsbNotifyPort* port, UsbNotificationType type, UsbMatching* matching,
                               UsbNotificationHandler handler, void* context,
                               UsbIterator** iterator) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The registration consumes one reference of the description in every case.
  bool live = matching != nullptr && IsKnownMatching(r, matching) && matching->refs > 0;
  if (live) --matching->refs;
  if (!live || port == nullptr || !IsKnownPort(r, port) || handler == nullptr ||
      iterator == nullptr)
    return kUsbErrorBadArgument;

  r.iterators.emplace_back();
  UsbIterator& it = r.iterators.back();
  it.port = port;
  it.type = type;
  it.matchesUsbDevices = matching->matchesUsbDevices;
  it.handler = handler;
  it.context = context;
  if (type == UsbNotificationType::FirstMatch && it.matchesUsbDevices) {
    // The devices attached now, as one event: after every event so far, before any to come.
    const uint64_t order = ++r.events;
    for (UsbObject id : r.attachOrder) {
      it.pending.push_back({id, order});
      ++r.devices[id].refs;
    }
  }
  *iterator = &it;
  return kUsbSuccess;
}

UsbObject UsbIteratorNext(UsbIterator* iterator) {
  if (iterator == nullptr) return 0;
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!IsRegistered(r, iterator)) return 0;
  // Asking for the next event ends the handling of the one taken before.
  iterator->inHand.reset();
  UsbObject id = 0;
  if (NextIsOldestOfPort(r, *iterator)) {
    id = iterator->pending.front().id;
    iterator->inHand = iterator->pending.front().order;
    iterator->pending.pop_front();
  } else {
    // Empty, or the next event is newer than one another iterator of the port still holds
    // or handles: the handler ends here and the notification is armed; it is called again
    // once the older event has been handled.
    iterator->armed = true;
  }
  // The event handled before is done with: another notification's next event may be due.
  for (UsbIterator& other : r.iterators)
    if (&other != iterator && other.port == iterator->port) PostIfDue(r, other);
  return id;
}

int UsbGetName(UsbObject service, char* name) {
  if (name == nullptr) return kUsbErrorBadArgument;
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.devices.find(service);
  if (found == r.devices.end()) return kUsbErrorBadArgument;
  const std::string& text = found->second.info.name;
  size_t n = std::min(text.size(), kUsbNameSize - 1);
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
  return kUsbSuccess;
}

std::optional<std::string> UsbGetText(UsbObject service, const char* key) {
  if (key == nullptr) return std::nullopt;
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.devices.find(service);
  if (found == r.devices.end()) return std::nullopt;
  const usb_internal::DeviceInfo& info = found->second.info;
  if (std::strcmp(key, kUsbKeySerialNumber) == 0) return info.serial;
  if (std::strcmp(key, kUsbKeyProductName) == 0) return info.product;
  if (std::strcmp(key, kUsbKeyVendorName) == 0) return info.vendor;
  return std::nullopt;
}

std::optional<int16_t> UsbGetNumber(UsbObject service, const char* key) {
  if (key == nullptr) return std::nullopt;
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.devices.find(service);
  if (found == r.devices.end()) return std::nullopt;
  const usb_internal::DeviceInfo& info = found->second.info;
  std::optional<uint16_t> value;
  if (std::strcmp(key, kUsbKeyVendorId) == 0) value = info.vid;
  if (std::strcmp(key, kUsbKeyProductId) == 0) value = info.pid;
  if (!value) return std::nullopt;
  return static_cast<int16_t>(*value);
}

void UsbRelease(UsbObject service) {
  if (service == 0) return;
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  Unref(r, service);
}

}  // namespace qxp
