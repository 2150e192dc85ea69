#include "BackupRelocation.h"

#include <string>

#include "qxp/process_info.h"
#include "qxp/system_version.h"

namespace {

const char kBackupName[] = "Backup";

// The one buffer behind every returned text of this thread.
const char* ReturnText(std::string text) {
  thread_local std::string buffer;
  buffer = std::move(text);
  return buffer.c_str();
}

}  // namespace

std::string iTunesBackupSyncDir() {
  return qxp::HomeFolder() + "/Library/Application Support/MobileSync";
}

std::string iTunesBackupDir() { return iTunesBackupSyncDir() + "/" + kBackupName; }

std::string iTunesMobileSyncBakDir() {
  return qxp::HomeFolder() + "/Library/Application Support/MobileSyncBak";
}

extern "C" bool IsMajaveOS(void) {
  std::optional<qxp::SystemVersion> version = qxp::MacSystemVersion();
  if (!version) return false;
  return version->major > 10 || version->minor > 13;
}

extern "C" const char* GetDefualtiTunesBackupDir(void) {
  return ReturnText(iTunesMobileSyncBakDir() + "/" + kBackupName);
}
