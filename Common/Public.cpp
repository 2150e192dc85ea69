#include "Public.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qxp/process_info.h"

namespace {

constexpr size_t kModulePathSize = 260;
constexpr size_t kExePathSize = 261;

}  // namespace

extern "C" const char* get_module_path(void) {
  static char module_path[kModulePathSize] = {0};
  // A function-local static is initialised exactly once; concurrent first callers wait.
  static const bool filled = [] {
    const std::string bundle = qxp::BundleFolder();
    // The root folder would make callers write below "/", so it counts as unknown.
    if (bundle.empty() || bundle == "/") return false;
    // Room is needed for the text, its '/' and the terminating zero.
    if (bundle.size() + 2 > kModulePathSize) return false;
    std::memcpy(module_path, bundle.data(), bundle.size());
    module_path[bundle.size()] = '/';
    module_path[bundle.size() + 1] = '\0';
    return true;
  }();
  (void)filled;
  return module_path;
}

extern "C" char* GetExePath(void) { return static_cast<char*>(std::calloc(kExePathSize, 1)); }
