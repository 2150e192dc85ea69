#include "Public.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qxp/process_info.h"

namespace {

constexpr size_t kModulePathSize = 260;
constexpr size_t kExePathSize = 261;
constexpr char kUserLibraryText[] = "/Library/";

}  // namespace

const std::string kMacUserLibrary = kUserLibraryText;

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

extern "C" bool SaveDataToFile(const char* path, const void* data, int length) {
  if (path == nullptr || length < 0 || (data == nullptr && length > 0)) return false;
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const size_t written = length > 0 ? std::fwrite(data, 1, static_cast<size_t>(length), file) : 0;
  // A full disk often shows only when the buffered bytes are flushed at close.
  const bool closed = std::fclose(file) == 0;
  return written == static_cast<size_t>(length) && closed;
}

extern "C" int VantoroDeleteFile(const char* path) {
  if (path == nullptr) return -1;
  struct stat info;
  // lstat, so a link is removed itself, even when it leads nowhere.
  if (lstat(path, &info) == 0) std::remove(path);
  if (lstat(path, &info) == 0) return -1;
  return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

extern "C" int MakeSureDirExists(const char* path) { return 0; }

extern "C" void Bit8OnBigChangeLitter(const unsigned char* src, unsigned char* dst) {
  unsigned char bytes[8];
  std::memcpy(bytes, src, sizeof bytes);
  for (int i = 0; i < 8; ++i) dst[i] = bytes[7 - i];
}

bool ReplaceAll(std::string& text, std::string search, std::string replacement) {
  if (search.empty()) return false;
  bool replaced = false;
  size_t p = 0;
  while (p <= text.size()) {
    const size_t q = text.find(search, p);
    if (q == std::string::npos) break;
    text.replace(q, search.size(), replacement);
    replaced = true;
    p = q + replacement.size();
  }
  return replaced;
}

std::string MakeAbsulutePathByExePath(const char* ignored) {
  // The literal, not kMacUserLibrary: callers may run before this unit is initialised.
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + kUserLibraryText;
}
