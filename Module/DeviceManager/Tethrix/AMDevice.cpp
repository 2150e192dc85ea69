// AMDevice: creation, identity, last error, connection, sessions, services and lockdown values.
#include "AMDevice.h"

#include <cstdio>

#include "DeviceValue.h"
#include "qxp/console_log.h"

namespace {
const char* OrNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : "(null)";
}
const char* OrNull(const std::optional<std::string>& text, std::string* storage) {
  if (!text) return nullptr;
  *storage = *text;
  return storage->c_str();
}
}  // namespace

std::shared_ptr<AMDevice> AMDevice::deviceFrom(qxp::AMDeviceRef device) {
  std::optional<std::string> bust;
  std::shared_ptr<AMDevice> object(new AMDevice);
  if (!object->initWithDevice(device, &bust)) {
    qxp::ConsoleLog("Failed to create AMDevice: %s", OrNull(bust));
    return nullptr;
  }
  return object;
}

bool AMDevice::initWithDevice(qxp::AMDeviceRef device, std::optional<std::string>* orBust) {
  mDevice = device;
  mDeviceName.reset();
  mUdid.reset();
  mProductVer.reset();
  if (!deviceConnect()) {
    if (orBust) *orBust = mLasterror;
    qxp::ConsoleLog("%s", OrNull(mLasterror));
  }
  // Only texts are identity; a value of another type counts as no answer.
  mDeviceName = tethrix::TextValue(deviceValueForKey("DeviceName"));
  mUdid = tethrix::TextValue(deviceValueForKey("UniqueDeviceID"));
  mProductVer = tethrix::TextValue(deviceValueForKey("ProductVersion"));
  deviceDisconnect();
  return true;
}

AMDevice::~AMDevice() {
  if (!mDevice) return;
  if (mInsession) stopSession();
  if (mConnected) deviceDisconnect();
}

void AMDevice::completeIdentityFrom(const AMDevice& newer) {
  if (!mUdid && newer.mUdid) mUdid = *newer.mUdid;
  if (!mProductVer && newer.mProductVer) mProductVer = *newer.mProductVer;
  if (!mDeviceName && newer.mDeviceName) mDeviceName = *newer.mDeviceName;
}

std::optional<std::string> AMDevice::productType() {
  return tethrix::TextValue(deviceValueForKey("ProductType"));
}
std::optional<std::string> AMDevice::deviceClass() {
  return tethrix::TextValue(deviceValueForKey("DeviceClass"));
}
std::optional<std::string> AMDevice::serialNumber() {
  return tethrix::TextValue(deviceValueForKey("SerialNumber"));
}
std::optional<std::string> AMDevice::activationState() {
  return tethrix::TextValue(deviceValueForKey("ActivationState"));
}

std::string AMDevice::description() const {
  return "AMDevice('" + std::string(OrNull(mDeviceName)) + "')";
}

void AMDevice::setLastError(const std::string& text) {
  mLasterror = text;
  qxp::ConsoleLog("%s", text.c_str());
}

bool AMDevice::checkStatus(qxp::MDStatus status, const char* label) {
  if (status == 0) {
    clearLastError();
    return true;
  }
  char text[256];
  snprintf(text, sizeof text, "%s failed: %x", label, status);
  setLastError(text);
  return false;
}

bool AMDevice::deviceConnect() {
  if (!mDevice) return false;
  if (!checkStatus(qxp::AMDeviceConnect(mDevice), "AMDeviceConnect")) return false;
  mConnected = true;
  clearLastError();
  return true;
}

bool AMDevice::deviceDisconnect() {
  if (!mDevice) return false;
  if (!checkStatus(qxp::AMDeviceDisconnect(mDevice), "AMDeviceDisconnect")) return false;
  mConnected = false;
  return true;
}

bool AMDevice::startSession() {
  if (!mDevice) return false;
  if (!checkStatus(qxp::AMDeviceStartSession(mDevice), "AMDeviceStartSession")) {
    // One retry on a fresh connection; the flags and the last error stay as they are.
    qxp::AMDeviceStopSession(mDevice);
    qxp::AMDeviceDisconnect(mDevice);
    qxp::AMDeviceConnect(mDevice);
    if (!checkStatus(qxp::AMDeviceStartSession(mDevice), "AMDeviceStartSession")) return false;
  }
  mInsession = true;
  return true;
}

bool AMDevice::stopSession() {
  if (!mDevice) return false;
  if (!checkStatus(qxp::AMDeviceStopSession(mDevice), "AMDeviceStopSession")) return false;
  mInsession = false;
  return true;
}

int32_t AMDevice::_startService(const char* name) {
  if (!mDevice) return 0;
  int32_t socket = 0;
  uint32_t extra = 0;
  qxp::MDStatus status = qxp::AMDeviceStartService(mDevice, name, &socket, &extra);
  if (status == 0) return socket;
  qxp::ConsoleLog("AMDeviceStartService failed: %#x,%#x,%#x", status >> 26, (status >> 14) & 0xfff,
                  status & 0x3fff);
  return 0;
}

std::optional<PlistValue> AMDevice::deviceValueForKey(const std::optional<std::string>& key,
                                                      const std::optional<std::string>& domain) {
  if (!mDevice) return std::nullopt;
  bool connectedHere = false;
  if (!mConnected) {
    if (!deviceConnect()) {
      stopSession();
      return std::nullopt;
    }
    connectedHere = true;
  }
  std::optional<PlistValue> value;
  if (mInsession || startSession()) {
    std::string keyText, domainText;
    std::unique_ptr<PlistValue> copy =
        qxp::AMDeviceCopyValue(mDevice, OrNull(domain, &domainText), OrNull(key, &keyText));
    if (copy) value = std::move(*copy);
  }
  stopSession();
  if (connectedHere) deviceDisconnect();
  return value;
}

std::optional<std::vector<std::string>> AMDevice::applicationAttributes() const {
  std::lock_guard<std::mutex> lock(mAttributesMutex);
  return mApplAttributes;
}

void AMDevice::setApplicationAttributes(std::optional<std::vector<std::string>> attributes) {
  std::lock_guard<std::mutex> lock(mAttributesMutex);
  mApplAttributes = std::move(attributes);
}

void AMDevice::applicationWillTerminate(const qxp::Notification&) {
  if (!mDevice) return;
  if (mInsession) stopSession();
  if (mConnected) deviceDisconnect();
}
