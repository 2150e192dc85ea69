// Creates the device manager of an installed qxdriver and asks its device database.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BackupRelocation.h"
#include "DeviceInforData.h"
#include "Tools.h"
#include "qxdriver.h"

// The application's own function under a name the library exports too. The library's calls
// to its own RmFile still reach the library's.
static int gOwnRmFileCalls = 0;
bool RmFile(const std::string&) {
  ++gOwnRmFileCalls;
  return false;
}

int main() {
  IDeviceManager* manager = nullptr;
  const int status = CreateDeviceManager(&manager);
  std::printf("CreateDeviceManager: %d\n", status);
  // Both headers build against the installed tree; not macOS here, so no relocation.
  std::printf("relocation: %d %s\n", IsMajaveOS() ? 1 : 0,
              Tools::GetBackupFloderName("A", "B").c_str());
  std::printf("vendor 18d1: %s\n", CDeviceInforData::GetInstance()->GetManufactor("18d1").c_str());

  // DeleteAllBackupList removes the library's copy folder "/tmp/Backup" with RmFile.
  struct stat info {};
  mkdir("/tmp/Backup", 0700);
  if (lstat("/tmp/Backup", &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    std::printf("library's RmFile: skipped\n");
  } else {
    const bool removed = DeleteAllBackupList() && lstat("/tmp/Backup", &info) != 0;
    std::printf("library's RmFile: %s, own RmFile calls: %d\n", removed ? "removed" : "kept",
                gOwnRmFileCalls);
  }
  return status == 0 && manager != nullptr ? 0 : 1;
}
