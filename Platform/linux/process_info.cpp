// Process and machine facts on Linux: /proc/self/exe, the password database, uname.
#include "qxp/process_info.h"

#include <dlfcn.h>
#include <errno.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "hooks.h"

namespace qxp {
namespace internal {

ProcessOverrides& Overrides() {
  static ProcessOverrides* overrides = new ProcessOverrides;
  return *overrides;
}

std::mutex& OverridesMutex() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}

std::string BundleFolderForExecutable(const std::string& exePath) {
  size_t slash = exePath.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::string folder = exePath.substr(0, slash);
  static const std::string kMacOS = "Contents/MacOS";
  bool inBundle = folder == kMacOS ||
                  (folder.size() > kMacOS.size() &&
                   folder.compare(folder.size() - kMacOS.size(), kMacOS.size(), kMacOS) == 0 &&
                   folder[folder.size() - kMacOS.size() - 1] == '/');
  if (inBundle) {
    // Drop "Contents/MacOS" and the slash before it.
    folder.resize(folder.size() - kMacOS.size());
    if (!folder.empty()) folder.pop_back();
  }
  if (folder.empty()) return exePath[0] == '/' ? "/" : ".";
  return folder;
}

std::optional<std::string> ReadExeLink(const std::string& link) {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < buf.size()) {
      std::string target(buf.data(), static_cast<size_t>(n));
      static const std::string kDeleted = " (deleted)";
      if (target.size() > kDeleted.size() &&
          target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        target.resize(target.size() - kDeleted.size());
      }
      return target;
    }
    if (buf.size() >= (1u << 20)) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

}  // namespace internal

namespace {

template <typename T>
std::optional<T> Overridden(std::optional<T> internal::ProcessOverrides::*field) {
  std::lock_guard<std::mutex> lock(internal::OverridesMutex());
  return internal::Overrides().*field;
}

// Looks up the real user's password entry and passes it to `use`; false when there is none.
template <typename F>
bool WithPasswordEntry(F use) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr) return false;
    use(*found);
    return true;
  }
}

std::string NonEmptyEnv(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string ExecutablePath() {
  if (auto path = Overridden(&internal::ProcessOverrides::executablePath)) return *path;
  return internal::ReadExeLink("/proc/self/exe").value_or(std::string());
}

std::string BundleFolder() {
  if (auto folder = Overridden(&internal::ProcessOverrides::bundleFolder)) return *folder;
  return internal::BundleFolderForExecutable(ExecutablePath());
}

std::string LibraryFolder() {
  // The object that holds this function is the library itself.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  std::string path = info.dli_fname;
  if (path.empty() || path[0] != '/') {
    // A name without a folder means the main program; a relative one is not trusted.
    return std::string();
  }
  return path.substr(0, path.rfind('/'));
}

std::string HomeFolder() {
  if (auto home = Overridden(&internal::ProcessOverrides::homeFolder)) return *home;
  std::string home = NonEmptyEnv("HOME");
  if (!home.empty()) return home;
  WithPasswordEntry([&](const passwd& entry) {
    if (entry.pw_dir != nullptr) home = entry.pw_dir;
  });
  return home;
}

std::string LoginName() {
  if (auto name = Overridden(&internal::ProcessOverrides::loginName)) return *name;
  std::string name;
  WithPasswordEntry([&](const passwd& entry) {
    if (entry.pw_name != nullptr) name = entry.pw_name;
  });
  if (name.empty()) name = NonEmptyEnv("LOGNAME");
  if (name.empty()) name = NonEmptyEnv("USER");
  return name;
}

namespace {

std::optional<std::string> UnameText(bool release) {
  utsname info{};
  if (uname(&info) != 0) return std::nullopt;
  const char* text = release ? info.release : info.sysname;
  if (text[0] == '\0') return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<std::string> OsVersionString() {
  {
    std::lock_guard<std::mutex> lock(internal::OverridesMutex());
    const internal::ProcessOverrides& o = internal::Overrides();
    if (o.osInfoSet) return o.osVersion;
  }
  return UnameText(true);
}

std::optional<std::string> OsName() {
  {
    std::lock_guard<std::mutex> lock(internal::OverridesMutex());
    const internal::ProcessOverrides& o = internal::Overrides();
    if (o.osInfoSet) return o.osName;
  }
  return UnameText(false);
}

}  // namespace qxp
