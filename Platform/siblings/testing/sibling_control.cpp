// Test control of the sibling-module stand-in (qxs_testing/sibling_control.h): records every
// factory call through the stand-in's hook. Only libqx_siblings_testing.so has it.
#include "qxs_testing/sibling_control.h"

#include <mutex>

#include "siblings_hooks.h"

namespace qxs::testing {
namespace {

struct Control {
  std::mutex mutex;
  bool buildsNothing = false;
  std::vector<FactoryCall> calls;
};

Control& control() {
  static Control* c = new Control;  // never destroyed: factories may run during exit
  return *c;
}

bool MayBuild() {
  std::lock_guard<std::mutex> lock(control().mutex);
  return !control().buildsNothing;
}

void Called(const char* factory, IBaseDevice* record, bool flag, IDevice* result) {
  std::lock_guard<std::mutex> lock(control().mutex);
  control().calls.push_back({factory, record, flag, result});
}

const internal::FactoryHooks kHooks{MayBuild, Called};

// Installed as the library loads, before the first factory call can come.
struct Installer {
  Installer() { internal::SetFactoryHooks(&kHooks); }
} gInstaller;

}  // namespace

void SetBuildsNothing(bool nothing) {
  std::lock_guard<std::mutex> lock(control().mutex);
  control().buildsNothing = nothing;
}

std::vector<FactoryCall> FactoryCalls() {
  std::lock_guard<std::mutex> lock(control().mutex);
  return control().calls;
}

void ClearFactoryCalls() {
  std::lock_guard<std::mutex> lock(control().mutex);
  control().calls.clear();
}

}  // namespace qxs::testing
