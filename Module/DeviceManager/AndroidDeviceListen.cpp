#include "AndroidDeviceListen.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "BaseDevice.h"
#include "DeviceInforData.h"
#include "IBaseDevice.h"
#include "qxp/dispatch.h"
#include "qxp/text.h"
#include "qxp/usb.h"

namespace {

const char* const kSkippedNameParts[] = {"USB", "VMware", "Bluetooth", "mouse", "keyboard"};
const char* const kAppleVendorId = "05ac";

// The four-character database form of an id.
std::string IdText(uint16_t id) { return FormatVidPid(ToHex(id)); }

// printf's "%s" of a text that may be missing.
const char* OrNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : "(null)";
}

// What the candidate test reads of one USB device service.
struct Candidate {
  char name[qxp::kUsbNameSize] = {};
  std::string serial;
  uint16_t vid = 0;
  uint16_t pid = 0;
};

// True when the service may be an Android phone: a valid name without any of the skipped
// parts (case-sensitive), a serial number, a vendor id that is not Apple's (Apple devices
// belong to the iOS listener) and a product id.
bool PassesCandidateTest(qxp::UsbObject service, Candidate& out) {
  if (qxp::UsbGetName(service, out.name) != qxp::kUsbSuccess || !qxp::IsValidUtf8(out.name))
    return false;
  for (const char* part : kSkippedNameParts)
    if (std::strstr(out.name, part) != nullptr) return false;
  std::optional<std::string> serial = qxp::UsbGetText(service, qxp::kUsbKeySerialNumber);
  if (!serial) return false;
  std::optional<int16_t> vid = qxp::UsbGetNumber(service, qxp::kUsbKeyVendorId);
  if (!vid) return false;
  // The platform reads ids as signed 16-bit numbers; they are unsigned.
  out.vid = static_cast<uint16_t>(*vid);
  if (IdText(out.vid) == kAppleVendorId) return false;
  std::optional<int16_t> pid = qxp::UsbGetNumber(service, qxp::kUsbKeyProductId);
  if (!pid) return false;
  out.pid = static_cast<uint16_t>(*pid);
  out.serial = *serial;
  return true;
}

// Hands each service of the iterator that passes the candidate test to handle, then
// releases every service.
template <typename Handle>
void ForEachCandidate(qxp::UsbIterator* iterator, Handle handle) {
  while (qxp::UsbObject service = qxp::UsbIteratorNext(iterator)) {
    Candidate c;
    if (PassesCandidateTest(service, c)) handle(service, c);
    qxp::UsbRelease(service);
  }
}

CBaseDevice* NewAndroidRecord(const Candidate& c) {
  CBaseDevice* record = new CBaseDevice(nullptr, AndroidDeviceEnum);
  record->SetDeviceName(c.name);
  record->SetDeviceSerial(c.serial);
  record->SetDeviceUUID(c.serial);
  return record;
}

// First-match handler: reports every Android phone the iterator yields.
void isAttached(void* context, qxp::UsbIterator* iterator) {
  std::printf("Attached ...\n");
  std::fflush(stdout);
  auto* callback = static_cast<CDeviceConnectCallBack*>(context);
  ForEachCandidate(iterator, [callback](qxp::UsbObject service, const Candidate& c) {
    std::optional<std::string> product = qxp::UsbGetText(service, qxp::kUsbKeyProductName);
    std::optional<std::string> vendor = qxp::UsbGetText(service, qxp::kUsbKeyVendorName);
    std::printf("Devicename=%s,VID=0x%04x,PID=0x%04x,Product=%s,Vendro=%s,Serial=%s\n", c.name,
                static_cast<unsigned>(c.vid), static_cast<unsigned>(c.pid), OrNull(product),
                OrNull(vendor), c.serial.c_str());
    std::fflush(stdout);
    bool android =
        CDeviceInforData::GetInstance()->CheckDeviceIsAndroidDevice(IdText(c.vid), IdText(c.pid));
    if (callback != nullptr && android) {
      CBaseDevice* record = NewAndroidRecord(c);
      if (vendor) record->SetDeviceBrandName(*vendor);
      callback->AppleDevCallback(DeviceConnectedEnum, record, nullptr);
    }
  });
}

// Terminate handler: reports the departure of every candidate, phone or not; the manager
// drops serial numbers it does not list.
void isRemoved(void* context, qxp::UsbIterator* iterator) {
  std::printf("Removed ...\n");
  std::fflush(stdout);
  auto* callback = static_cast<CDeviceConnectCallBack*>(context);
  ForEachCandidate(iterator, [callback](qxp::UsbObject, const Candidate& c) {
    std::printf("Devicename=%s,PID=0x%04x\n", c.name, static_cast<unsigned>(c.pid));
    std::fflush(stdout);
    if (callback != nullptr)
      callback->AppleDevCallback(DeviceDisconnectedEnum, NewAndroidRecord(c), nullptr);
  });
}

}  // namespace

const char* ToHex(uint16_t value) {
  // One buffer per thread: the listeners' queues and the application may convert at once.
  thread_local char digits[5];
  char* p = digits + sizeof digits - 1;
  *p = '\0';
  do {
    *--p = "0123456789abcdef"[value & 0xf];
    value = static_cast<uint16_t>(value >> 4);
  } while (value != 0);
  return p;
}

std::string FormatVidPid(std::string text) {
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

CAndroidDeviceListen::CAndroidDeviceListen() : mpUseData(nullptr), mpDeviceCallBack(nullptr) {}

CAndroidDeviceListen::~CAndroidDeviceListen() {}

int CAndroidDeviceListen::StartListen(CDeviceConnectCallBack* callback, void* user) {
  mpDeviceCallBack = callback;
  mpUseData = user;
  return ListenUsbConnectEvent();
}

int CAndroidDeviceListen::ListenUsbConnectEvent() {
  qxp::UsbMatching* matching = qxp::UsbServiceMatching("IOUSBDevice");
  uint32_t masterPort = 0;
  if (qxp::UsbGetMasterPort(&masterPort) != qxp::kUsbSuccess || masterPort == 0) {
    std::printf("get masterPort fail\n");
    std::fflush(stdout);
    qxp::UsbMatchingRelease(matching);
    return -1;
  }
  std::printf("masterPort = %d \n", static_cast<int>(masterPort));
  std::fflush(stdout);

  // Port, queue and iterators stay in place for the life of the process.
  qxp::UsbNotifyPort* port = qxp::UsbNotifyPortCreate(masterPort);
  qxp::SerialQueue* queue = new qxp::SerialQueue("androidQueue");
  qxp::UsbNotifyPortSetQueue(port, queue);

  // Each registration consumes one reference of the description.
  qxp::UsbMatchingRetain(matching);

  // Departures are watched before the attached devices are reported, so that a phone that
  // leaves while the first pass reports it is not left listed: its departure waits in the
  // terminate iterator, after the arrival.
  qxp::UsbIterator* removed = nullptr;
  qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::Terminate, matching, isRemoved,
                                  mpDeviceCallBack, &removed);

  qxp::UsbIterator* added = nullptr;
  qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::FirstMatch, matching, isAttached,
                                  mpDeviceCallBack, &added);
  // Reports the devices already attached, on this thread, and arms the notification.
  isAttached(mpDeviceCallBack, added);

  // Arms the notification. It reports only departures during the first pass (none when
  // nothing left meanwhile).
  isRemoved(mpDeviceCallBack, removed);
  return 0;
}

int CAndroidDeviceListen::StopListen() { return 0; }
