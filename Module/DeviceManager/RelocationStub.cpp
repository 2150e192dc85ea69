// Temporary stand-in until the relocation functions land.
#include "BackupRelocation.h"

#include <string>

#include "qxp/process_info.h"

bool IsMajaveOS() { return false; }

const char* GetDefualtiTunesBackupDir() {
  static std::string dir;
  dir = qxp::HomeFolder() + "/Library/Application Support/MobileSyncBak/Backup";
  return dir.c_str();
}
