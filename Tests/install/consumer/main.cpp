// Creates the device manager of an installed qxdriver and asks its device database.
#include <cstdio>

#include "BackupRelocation.h"
#include "DeviceInforData.h"
#include "Tools.h"
#include "qxdriver.h"

int main() {
  IDeviceManager* manager = nullptr;
  const int status = CreateDeviceManager(&manager);
  std::printf("CreateDeviceManager: %d\n", status);
  // Both headers build against the installed tree; not macOS here, so no relocation.
  std::printf("relocation: %d %s\n", IsMajaveOS() ? 1 : 0, Tools::GetBackupFloderName("A", "B").c_str());
  std::printf("vendor 18d1: %s\n", CDeviceInforData::GetInstance()->GetManufactor("18d1").c_str());
  return status == 0 && manager != nullptr ? 0 : 1;
}
