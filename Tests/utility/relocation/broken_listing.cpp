#include "broken_listing.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>

#include <atomic>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<bool> g_broken{false};
std::atomic<dev_t> g_device{0};
std::atomic<ino_t> g_inode{0};

}  // namespace

namespace qxtest {

void BreakNextListingOf(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return;
  g_device = info.st_dev;
  g_inode = info.st_ino;
  g_broken = false;
  g_armed = true;
}

bool ListingWasBroken() { return g_broken; }

}  // namespace qxtest

extern "C" struct dirent* readdir(DIR* dir) {
  if (g_armed) {
    struct stat info {};
    if (fstat(dirfd(dir), &info) == 0 && info.st_dev == g_device && info.st_ino == g_inode &&
        g_armed.exchange(false)) {
      g_broken = true;
      errno = EIO;
      return nullptr;
    }
  }
  using Readdir = struct dirent* (*)(DIR*);
  static const Readdir real = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
  return real(dir);
}
