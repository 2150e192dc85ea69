// The application's four sibling modules, each reached through one factory operation.
// Each returns a device object of its module for the record, or null when it builds none.
// The library keeps nothing of the result: it goes to the application, and the record stays
// with whoever owned it.
#pragma once

#include "IBaseDevice.h"
#include "IDevice.h"

// iOS device module.
class CiOSDeviceFactory {
 public:
  static IDevice* GetInstance(IBaseDevice* record);
};

// Backup device module; the meaning of `flag` is the module's own.
class CiTunesDeviceFactory {
 public:
  static IDevice* GetInstance(IBaseDevice* record, bool flag);
};

// Android device module.
class CAndroidDeviceFactory {
 public:
  static IDevice* GetInstance(IBaseDevice* record);
};

// iCloud backup module.
class CiCloudDeviceFactory {
 public:
  static IDevice* GetInstance();
};
