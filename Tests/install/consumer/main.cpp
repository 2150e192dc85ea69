// Creates the device manager of an installed qxdriver and asks its device database.
#include <cstdio>

#include "DeviceInforData.h"
#include "qxdriver.h"

int main() {
  IDeviceManager* manager = nullptr;
  const int status = CreateDeviceManager(&manager);
  std::printf("CreateDeviceManager: %d\n", status);
  std::printf("vendor 18d1: %s\n", CDeviceInforData::GetInstance()->GetManufactor("18d1").c_str());
  return status == 0 && manager != nullptr ? 0 : 1;
}
