// The manager's listening start-up, device checks and backup loads.
#include <set>
#include <vector>

#include "AMDevice.h"
#include "AndroidDeviceListen.h"
#include "DeviceManager.h"
#include "IOSDeviceListen.h"
#include "ITunesDeviceListen.h"

namespace {

// Listeners are never stopped or destroyed. The Tethrix singleton holds only the latest iOS
// listener and the manager only the latest Android one, so every listener is also kept here,
// reachable until the process ends.
struct KeptListeners {
  std::vector<CIOSDeviceListen*> ios;
  std::vector<CAndroidDeviceListen*> android;
};
KeptListeners& Kept() {
  static KeptListeners* kept = new KeptListeners;
  return *kept;
}

// The backup scanners whose scan is running (a report may start another scan), and those of
// them that a later scan replaced while they ran: each of these is destroyed, with its
// wrapper, when its own scan ends. No lock: the application never scans from two threads.
struct BackupScans {
  std::set<CITunesDeviceListen*> running;
  std::set<CITunesDeviceListen*> replaced;
};
BackupScans& Scans() {
  static BackupScans* scans = new BackupScans;
  return *scans;
}

// The AMDevice behind a live iOS record, or null.
AMDevice* DeviceBehind(IBaseDevice* record) {
  return static_cast<AMDevice*>(record->GetDeviceHandle());
}

}  // namespace

int CDeviceManager::StartListen(CDeviceConnectCallBack* callback, void* user) {
  if (callback == nullptr) return 0;
  if (user != nullptr) mpUseData = user;
  mpDeviceCallBack = callback;
  // A new wrapper each time: the listeners started earlier still report through theirs.
  mpConnectCallBack = new CDeviceManagerConnectCallBack(this);

  // Takes the place of any earlier iOS listener at the Tethrix singleton; gets the user
  // pointer as given, null included.
  CIOSDeviceListen* ios = new CIOSDeviceListen();
  Kept().ios.push_back(ios);
  ios->StartListen(mpConnectCallBack, user);

  // Reports the phones already attached during this call; its result is not looked at (it
  // prints its own line when the USB bus cannot be watched).
  mpAndroidDeviceListen = new CAndroidDeviceListen();
  Kept().android.push_back(mpAndroidDeviceListen);
  mpAndroidDeviceListen->StartListen(mpConnectCallBack, user);
  return 0;
}

int CDeviceManager::StopListen() { return 0; }

int CDeviceManager::Eject(IDevice* device) { return 0; }

int CDeviceManager::IsValidDevice(IDevice* device) {
  if (device == nullptr) return DeviceNullEnum;
  IBaseDevice* record = nullptr;
  device->GetBaseDevice(&record);
  // A virtual call: a manager that refines the record check is asked.
  return IsValidBaseDevice(record);
}

int CDeviceManager::IsValidBaseDevice(IBaseDevice* record) {
  if (record == nullptr) return DeviceNullEnum;
  AMDevice* device = DeviceBehind(record);
  if (device == nullptr) return DeviceNoHandleEnum;
  return device->checkDeviceInvalid() ? DeviceOKEnum : DeviceInvalidEnum;
}

int CDeviceManager::IsTrustBaseDevice(IBaseDevice* record) {
  if (record == nullptr) return DeviceNullEnum;
  AMDevice* device = DeviceBehind(record);
  if (device == nullptr) return DeviceNoHandleEnum;
  return device->checkDeviceTrust() ? DeviceOKEnum : DeviceUntrustedEnum;
}

void CDeviceManager::InstallAndriodDriver(CCallBack* callback) {}

int CDeviceManager::LoadiTunesDevice(CDeviceConnectCallBack* callback, void* user) {
  if (callback == nullptr) return 0;
  mpiTunesDeviceCallBack = callback;
  auto* wrapper = new CiTunesDeviceManagerConnectCallBack(this);
  auto* scanner = new CITunesDeviceListen();
  CITunesDeviceListen* earlierScanner = mpITunesDeviceListen;
  CiTunesDeviceManagerConnectCallBack* earlierWrapper = mpiTunesConnectCallBack;
  mpiTunesConnectCallBack = wrapper;
  mpITunesDeviceListen = scanner;
  // The pair replaced here lives on while its scan runs (this call came from its report).
  BackupScans& scans = Scans();
  if (earlierScanner != nullptr && scans.running.count(earlierScanner) != 0) {
    scans.replaced.insert(earlierScanner);
  } else {
    delete earlierScanner;
    delete earlierWrapper;
  }
  scans.running.insert(scanner);
  scanner->StartListen(wrapper, user);
  scans.running.erase(scanner);
  if (scans.replaced.erase(scanner) != 0) {
    delete scanner;
    delete wrapper;
  }
  return 0;
}

IBaseDevice* CDeviceManager::LoadCustomiTunesDevice(std::string folder) {
  if (folder.empty()) return nullptr;
  if (mpITunesDeviceListen == nullptr) mpITunesDeviceListen = new CITunesDeviceListen();
  return mpITunesDeviceListen->LoadCustomiTunesDevice(folder.c_str());
}

int CDeviceManager::iTunesDeviceManagerConnectCallback(int event, IBaseDevice* record, void* user) {
  CDeviceConnectCallBack* callback = mpiTunesDeviceCallBack;
  if (callback != nullptr) callback->AppleDevCallback(event, record, user);
  return 0;
}

CiTunesDeviceManagerConnectCallBack::CiTunesDeviceManagerConnectCallBack(void* owner) {
  if (owner != nullptr) mpDeviceManager = static_cast<CDeviceManager*>(owner);
}

CiTunesDeviceManagerConnectCallBack::~CiTunesDeviceManagerConnectCallBack() {}

int CiTunesDeviceManagerConnectCallBack::AppleDevCallback(int event, IBaseDevice* record,
                                                          void* user) {
  if (mpDeviceManager != nullptr)
    mpDeviceManager->iTunesDeviceManagerConnectCallback(event, record, user);
  return 0;
}
