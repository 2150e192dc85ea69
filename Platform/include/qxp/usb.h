// USB device notifications and registry properties (IOKit's USB matching on the original
// platform), reduced to the calls the Android listener makes.
//
// The layer keeps a registry of attached USB devices. A client registers first-match
// notifications (a device arrived) and terminate notifications (a device left) on a
// notification port whose handlers run on a SerialQueue. Each notification has an iterator
// that yields device services; the client drains it with UsbIteratorNext. Rules kept from
// the original platform:
//   - a first-match iterator starts with every device already attached, a terminate
//     iterator starts empty;
//   - a notification arms only once its iterator has been drained (UsbIteratorNext returned
//     0); events before that accumulate in the iterator and call no handler;
//   - each service that an iterator yields is one reference that the caller releases with
//     UsbRelease; a removed device's properties stay readable until then;
//   - handlers run on the port's queue, one at a time;
//   - a port hands out its events in the order the bus gave them, across its notifications:
//     an iterator yields no event while another iterator of the same port holds an older
//     one, so a departure never overtakes the arrival it follows (and a re-arrival never
//     overtakes the departure before it). An event counts as held until the handler that
//     took it asks for the next one, so the port's events are handled one at a time and in
//     that order, also by a first pass on the registering thread. A waiting handler runs
//     again once the older event has been handled.
// On Linux the registry comes from /sys/bus/usb/devices (devices only: no interfaces, no root
// hubs; the name is the product string) and kernel uevents; tests switch it
// to a simulated bus (Platform/testing/qxp_testing/usb_sim.h). Every call is thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qxp {

class SerialQueue;

// One reference to a USB device service; 0 is no service.
using UsbObject = uint32_t;
// A matching description made by UsbServiceMatching; reference-counted.
struct UsbMatching;
// A notification port made by UsbNotifyPortCreate; lives until the process ends.
struct UsbNotifyPort;
// The iterator of one notification; lives until the process ends.
struct UsbIterator;

enum class UsbNotificationType { FirstMatch, Terminate };
using UsbNotificationHandler = void (*)(void* context, UsbIterator* iterator);

// Status codes: 0 is success.
constexpr int kUsbSuccess = 0;
constexpr int kUsbErrorNotAvailable = -1;  // no USB bus can be watched
constexpr int kUsbErrorBadArgument = -2;   // null or released argument, unknown service
constexpr int kUsbErrorNotFound = -3;      // the service has no such property

// Size of the buffer UsbGetName fills: at most 127 bytes of name and a terminating NUL.
constexpr size_t kUsbNameSize = 128;

// Registry property keys.
constexpr const char* kUsbKeySerialNumber = "USB Serial Number";
constexpr const char* kUsbKeyProductName = "USB Product Name";
constexpr const char* kUsbKeyVendorName = "USB Vendor Name";
constexpr const char* kUsbKeyVendorId = "idVendor";
constexpr const char* kUsbKeyProductId = "idProduct";

// A matching description for services of `className` with one reference, which the caller
// owns; null for a null class name. Only "IOUSBDevice" matches USB devices; any other
// class matches nothing.
UsbMatching* UsbServiceMatching(const char* className);
// Takes one more reference / drops one. The description is dead once its count reaches 0;
// a dead description is refused by UsbAddMatchingNotification.
void UsbMatchingRetain(UsbMatching* matching);
void UsbMatchingRelease(UsbMatching* matching);

// Stores a nonzero port number in `*port` and returns kUsbSuccess; returns
// kUsbErrorNotAvailable and stores 0 when no USB bus can be watched (on Linux: the sysfs
// USB folder cannot be read). A null `port` gives kUsbErrorBadArgument.
int UsbGetMasterPort(uint32_t* port);

// A notification port on `masterPort`; null when the number is not one UsbGetMasterPort
// handed out. The port has no queue until UsbNotifyPortSetQueue.
UsbNotifyPort* UsbNotifyPortCreate(uint32_t masterPort);
// Makes `queue` (not owned; it must outlive the port's notifications) the queue on which the
// port's handlers run. A port without a queue calls no handler.
void UsbNotifyPortSetQueue(UsbNotifyPort* port, SerialQueue* queue);

// Registers a notification of `type` for the services that `matching` describes, with
// `handler` and `context`, and stores its iterator in `*iterator`. Consumes one reference
// of `matching` whether it succeeds or not. Returns kUsbSuccess, or kUsbErrorBadArgument
// (nothing registered, `*iterator` untouched) for a null port, handler or out-argument or a
// null or dead description.
int UsbAddMatchingNotification(UsbNotifyPort* port, UsbNotificationType type, UsbMatching* matching,
                               UsbNotificationHandler handler, void* context,
                               UsbIterator** iterator);

// The next service of the iterator, as a reference the caller releases; 0 when the iterator
// is empty or its next event must wait for an older one in another iterator of the port;
// either arms its notification. The call ends the handling of the event taken before, which
// holds the port's newer events back until then: a handler drains its iterator to 0. A null
// iterator gives 0.
UsbObject UsbIteratorNext(UsbIterator* iterator);

// Copies the service's registry name (at most 127 bytes, NUL-terminated; a longer name is
// cut before the character that would cross the limit; not checked for UTF-8) into `name` and
// returns kUsbSuccess; kUsbErrorBadArgument for an unknown service or a null buffer (then `name` is
// untouched).
int UsbGetName(UsbObject service, char* name);

// The service's text property `key` as UTF-8; nullopt when the service is unknown, lacks
// the property, or the property is not a text.
std::optional<std::string> UsbGetText(UsbObject service, const char* key);
// The service's number property `key` read as a signed 16-bit value (so vendor id 0x8087
// reads as -32633); nullopt when the service is unknown or lacks the property.
std::optional<int16_t> UsbGetNumber(UsbObject service, const char* key);

// Drops one reference to the service. Unknown services and 0 are ignored.
void UsbRelease(UsbObject service);

}  // namespace qxp
