// Test control of the sibling-module stand-in: what the factories were asked, and whether
// they build anything.
#pragma once

#include <string>
#include <vector>

class IBaseDevice;
class IDevice;

namespace qxs::testing {

struct FactoryCall {
  std::string factory;  // "CiOSDeviceFactory", "CiTunesDeviceFactory", ...
  IBaseDevice* record;  // the record passed, null for CiCloudDeviceFactory
  bool flag;            // CiTunesDeviceFactory's second argument, else false
  IDevice* result;      // what the factory returned
};

// While true, every factory records its call and returns null. Starts false.
void SetBuildsNothing(bool nothing);

// Every factory call so far, oldest first (thread-safe).
std::vector<FactoryCall> FactoryCalls();
void ClearFactoryCalls();

}  // namespace qxs::testing
