// Inside the sibling-module stand-in: the hook through which its test control
// (testing/sibling_control.cpp, linked only into libqx_siblings_testing.so) watches the
// factories. Hidden, so the stand-in that ships exports the four factories and nothing else.
#pragma once

class IBaseDevice;
class IDevice;

namespace qxs::internal {

struct FactoryHooks {
  // Asked before a factory builds; false makes it build nothing.
  bool (*mayBuild)();
  // Told of every factory call once it is answered: the factory's name, the record passed
  // (null for CiCloudDeviceFactory), CiTunesDeviceFactory's flag (else false), the result.
  void (*called)(const char* factory, IBaseDevice* record, bool flag, IDevice* result);
};

// Installs the hooks (null: none). Set while the library loads, before any factory runs.
__attribute__((visibility("hidden"))) void SetFactoryHooks(const FactoryHooks* hooks);

}  // namespace qxs::internal
