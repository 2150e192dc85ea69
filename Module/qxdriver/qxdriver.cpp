#include "qxdriver.h"

#include "DeviceFactories.h"
#include "log.h"
#include "qxp/console_log.h"
#include "qxp/power.h"

extern "C" {

int CreateDeviceManager(IDeviceManager** manager) {
  if (!isInitLog) {
    isInitLog = true;
    InitLog(nullptr);
    // Held for the rest of the process: the identifier is not kept and never released.
    qxp::PowerAssertionID assertion = 0;
    if (qxp::PowerAssertionCreateWithName("NoDisplaySleepAssertion", qxp::kPowerAssertionLevelOn,
                                          "content parsing", &assertion) == qxp::kPowerSuccess) {
      qxp::ConsoleLog("success");
    }
  }
  CDeviceManager* instance = CDeviceManagerFactory::GetInstance();
  if (instance == nullptr || manager == nullptr) return -1;
  *manager = instance;
  return 0;
}

int GetDevice(void** device, IBaseDevice* record) {
  if (record == nullptr || device == nullptr) return 0;
  IDevice* built = nullptr;
  switch (record->GetDeviceModel()) {
    case iOSDeviceEnum:
      built = CiOSDeviceFactory::GetInstance(record);
      break;
    case iTunesBackupEnum:
      built = CiTunesDeviceFactory::GetInstance(record, true);
      break;
    case AndroidDeviceEnum:
    case AndroidBackupEnum:
      built = CAndroidDeviceFactory::GetInstance(record);
      break;
    default:
      break;
  }
  if (built != nullptr) *device = built;
  return 0;
}

int GetRemoteDevice(void** device) {
  if (device == nullptr) return 0;
  IDevice* built = CiCloudDeviceFactory::GetInstance();
  if (built != nullptr) *device = built;
  return 0;
}

int GetiOSCompressDevice(void** device, IBaseDevice* record) { return 0; }

int GetiOSPrivacyCleanDevice(void** device, IBaseDevice* record) { return 0; }

}  // extern "C"

int checkEnd() { return 0; }
