// The library's exported entry points for the application, with plain (unmangled) names.
// Results are int codes; objects come back through out-parameters, and an untouched
// out-parameter means that there is no object.
#pragma once

#include "DeviceManager.h"
#include "IBaseDevice.h"
#include "IDevice.h"

extern "C" {

// The process-wide manager. The first call also sets up logging and keeps the display awake
// for the life of the process. 0 with the manager stored in `*manager`; -1 (and `*manager`
// untouched) when there is no manager or `manager` is null. Make the first call from one
// thread before any other use of the library.
int CreateDeviceManager(IDeviceManager** manager);

// Hands `record` to the sibling module of its mode (iOS device, backup, Android) and stores
// the device object it builds in `*device`. Always 0; `*device` is untouched when the record
// is null, its mode has no module, or the module builds nothing. The record stays with
// whoever owned it.
int GetDevice(void** device, IBaseDevice* record);

// Stores the iCloud backup module's device object in `*device`, when it builds one. Always 0.
int GetRemoteDevice(void** device);

// Do nothing; 0.
int GetiOSCompressDevice(void** device, IBaseDevice* record);
int GetiOSPrivacyCleanDevice(void** device, IBaseDevice* record);

}  // extern "C"

// Does nothing; 0.
int checkEnd();
