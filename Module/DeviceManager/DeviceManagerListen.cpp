// The manager's listening start-up, device checks and backup loads. Until the listening
// start-up and the backup scan replace these bodies, each reports the failure value of its
// operation (or does nothing where the operation always does nothing).
#include "DeviceManager.h"

int CDeviceManager::StartListen(CDeviceConnectCallBack* callback, void* user) {
  // Replaced by the listening start-up; nothing is listened to yet.
  return DeviceNullEnum;
}

int CDeviceManager::StopListen() { return 0; }

int CDeviceManager::Eject(IDevice* device) { return 0; }

int CDeviceManager::IsValidDevice(IDevice* device) {
  // Replaced by the device checks.
  return DeviceNullEnum;
}

int CDeviceManager::IsValidBaseDevice(IBaseDevice* record) {
  // Replaced by the device checks.
  return DeviceNullEnum;
}

int CDeviceManager::IsTrustBaseDevice(IBaseDevice* record) {
  // Replaced by the device checks.
  return DeviceNullEnum;
}

void CDeviceManager::InstallAndriodDriver(CCallBack* callback) {}

int CDeviceManager::LoadiTunesDevice(CDeviceConnectCallBack* callback, void* user) {
  // Replaced by the backup scan; no backup is reported yet.
  return 0;
}

IBaseDevice* CDeviceManager::LoadCustomiTunesDevice(std::string folder) {
  // Replaced by the backup scan; no folder is recognised yet.
  return nullptr;
}

int CDeviceManager::iTunesDeviceManagerConnectCallback(int event, IBaseDevice* record, void* user) {
  // Replaced by the backup scan.
  return 0;
}
