// Stand-in for the application's sibling modules: each factory builds a small device object
// that reports its record through GetBaseDevice. The device objects belong to this module
// and live until the process ends, as the real modules' objects outlive the library's use.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "DeviceFactories.h"
#include "siblings_hooks.h"

namespace {

class StandInDevice final : public IDevice {
 public:
  explicit StandInDevice(IBaseDevice* record) : record_(record) {}
  void ModuleSlot0() override {}
  void ModuleSlot1() override {}
  void ModuleSlot2() override {}
  void ModuleSlot3() override {}
  void ModuleSlot4() override {}
  void ModuleSlot5() override {}
  void ModuleSlot6() override {}
  int GetBaseDevice(IBaseDevice** record) override {
    if (record != nullptr) *record = record_;
    return 0;
  }

 private:
  IBaseDevice* record_;
};

struct State {
  std::mutex mutex;
  std::deque<std::unique_ptr<StandInDevice>> devices;
};

State& state() {
  static State* s = new State;  // never destroyed: factories may run during exit
  return *s;
}

std::atomic<const qxs::internal::FactoryHooks*> gHooks{nullptr};

IDevice* Build(const char* factory, IBaseDevice* record, bool flag, bool withRecord) {
  const qxs::internal::FactoryHooks* hooks = gHooks.load();
  IDevice* result = nullptr;
  if (hooks == nullptr || hooks->mayBuild()) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.devices.push_back(std::make_unique<StandInDevice>(withRecord ? record : nullptr));
    result = s.devices.back().get();
  }
  if (hooks != nullptr) hooks->called(factory, record, flag, result);
  return result;
}

}  // namespace

void qxs::internal::SetFactoryHooks(const FactoryHooks* hooks) { gHooks.store(hooks); }

IDevice* CiOSDeviceFactory::GetInstance(IBaseDevice* record) {
  return Build("CiOSDeviceFactory", record, false, true);
}

IDevice* CiTunesDeviceFactory::GetInstance(IBaseDevice* record, bool flag) {
  return Build("CiTunesDeviceFactory", record, flag, true);
}

IDevice* CAndroidDeviceFactory::GetInstance(IBaseDevice* record) {
  return Build("CAndroidDeviceFactory", record, false, true);
}

IDevice* CiCloudDeviceFactory::GetInstance() {
  return Build("CiCloudDeviceFactory", nullptr, false, false);
}
