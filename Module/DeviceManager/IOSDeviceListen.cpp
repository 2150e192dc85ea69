// The iOS device listener.
#include "IOSDeviceListen.h"

#include "BaseDevice.h"

CIOSDeviceListen::~CIOSDeviceListen() { Tethrix::singleton()->removeListener(this); }

int StopListen() { return 0; }

int CIOSDeviceListen::StartListen(CDeviceConnectCallBack* callback, void* user) {
  if (!callback) return 0;
  mpUseData = user;
  mpDeviceCallBack = callback;
  // Registered only after the callback is stored, so every notice finds one.
  Tethrix::singleton()->setListener(this);
  return 0;
}

void CIOSDeviceListen::report(int event, const std::shared_ptr<AMDevice>& device) {
  if (!mpDeviceCallBack) return;
  // The record borrows the AMDevice: the singleton keeps it listed for the life of the process.
  auto* record = new CBaseDevice(device.get(), iOSDeviceEnum);
  mpDeviceCallBack->AppleDevCallback(event, record, mpUseData);
}

void CIOSDeviceListen::deviceConnected(const std::shared_ptr<AMDevice>& device) {
  report(DeviceConnectedEnum, device);
}

void CIOSDeviceListen::deviceDisconnected(const std::shared_ptr<AMDevice>& device) {
  report(DeviceDisconnectedEnum, device);
}
