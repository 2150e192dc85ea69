// AMDevice checks: is the device usable, must its user still enter the passcode or answer the
// trust question, is it trusted, are its backups encrypted, is Find My on.
#include <cstdio>

#include "AMDevice.h"
#include "DeviceValue.h"

namespace {
// Statuses the checks read.
constexpr qxp::MDStatus kPairingPending = 0xe800001a;  // the user must answer on the device
constexpr qxp::MDStatus kNotTrusted2d = 0xe800002d;
constexpr qxp::MDStatus kNotTrusted1c = 0xe800001c;
constexpr qxp::MDStatus kPasscode07 = 0xe8000007;
constexpr qxp::MDStatus kPasscode0b = 0xe800000b;

constexpr const char* kFileService = "com.apple.afc";

bool NotTrusted(qxp::MDStatus s) { return s == kNotTrusted2d || s == kNotTrusted1c; }
}  // namespace

qxp::MDStatus AMDevice::probeFileService() {
  int32_t socket = 0;
  qxp::MDStatus status = qxp::AMDeviceStartService(mDevice, kFileService, &socket, nullptr);
  if (status == 0 && socket > 0) qxp::MDSocketClose(socket);
  return status;
}

bool AMDevice::checkFileService(bool pendingCounts) {
  if (!deviceConnect()) return false;
  if (!startSession()) {
    deviceDisconnect();
    return false;
  }
  qxp::MDStatus status = probeFileService();
  stopSession();
  deviceDisconnect();
  return status == 0 || (pendingCounts && status == kPairingPending);
}

bool AMDevice::checkDeviceInvalid() { return checkFileService(true); }

bool AMDevice::openDeviceAfc() { return checkFileService(false); }

int8_t AMDevice::needInputPassword() {
  if (!deviceConnect()) return -1;
  if (qxp::AMDeviceIsPaired(mDevice) == 0 && qxp::AMDevicePair(mDevice) == kPairingPending) {
    deviceDisconnect();
    return 1;
  }
  if (NotTrusted(qxp::AMDeviceValidatePairing(mDevice))) {
    deviceDisconnect();
    return 1;
  }
  if (!startSession()) {
    stopSession();
    deviceDisconnect();
    return -1;
  }
  qxp::MDStatus status = probeFileService();
  stopSession();
  deviceDisconnect();
  if (status == kPasscode07 || status == kPasscode0b || status == kPairingPending) return 1;
  printf("[AMDeviceStartService] ret = %d\n", static_cast<int>(status));
  fflush(stdout);
  return 0;
}

bool AMDevice::checkDeviceTrust() {
  if (!deviceConnect()) return false;
  if (qxp::AMDeviceIsPaired(mDevice) == 0 && qxp::AMDevicePair(mDevice) != 0) {
    deviceDisconnect();
    return false;
  }
  bool trusted = !NotTrusted(qxp::AMDeviceValidatePairing(mDevice));
  deviceDisconnect();
  return trusted;
}

bool AMDevice::checkDeviceBackupEncry() {
  // Stop and disconnect run on every path, also when nothing was opened.
  if (!deviceConnect() || !startSession()) {
    stopSession();
    deviceDisconnect();
    return false;
  }
  std::unique_ptr<PlistValue> value =
      qxp::AMDeviceCopyValue(mDevice, "com.apple.mobile.backup", "WillEncrypt");
  bool encrypted = false;
  if (value) {
    // Devices answer with a boolean; a number 1 counts as well.
    encrypted = tethrix::NumberValue(*value).value_or(0) == 1;
  }
  stopSession();
  deviceDisconnect();
  return encrypted;
}

int8_t AMDevice::findMyiPhoneIsOpen() {
  if (!mDevice) return -1;
  qxp::AMDeviceConnect(mDevice);
  qxp::AMDeviceIsPaired(mDevice);
  qxp::AMDeviceValidatePairing(mDevice);
  qxp::AMDeviceStartSession(mDevice);
  std::unique_ptr<PlistValue> value =
      qxp::AMDeviceCopyValue(mDevice, "com.apple.fmip", "IsAssociated");
  int8_t result = -1;
  if (value) {
    if (const bool* flag = tethrix::ValueAs<bool>(*value)) {
      result = *flag ? 1 : 0;
    } else if (auto number = tethrix::NumberValue(*value)) {
      result = *number == 1 ? 1 : 0;
    } else {
      result = 0;
    }
  }
  qxp::AMDeviceStopSession(mDevice);
  qxp::AMDeviceDisconnect(mDevice);
  return result;
}
