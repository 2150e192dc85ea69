// iTunes-backup relocation: on macOS 10.14 and later the MobileSync backup folder is reached
// through Finder scripting, so backups are listed, copied for inspection and moved between
// "Library/Application Support/MobileSync/Backup" and the library's own
// "Library/Application Support/MobileSyncBak/Backup" by scripts run with osascript.
//
// Every function runs on the caller's thread and waits for each script. Calls must not
// overlap. Texts returned as const char* are UTF-8, belong to the library and stay valid
// until the same thread's next call of one of the exported functions; the caller copies
// them and does not free them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// True on macOS 10.14 or later (major version above 10, or minor above 13); false when the
// system is not macOS.
bool IsMajaveOS(void);

// The bak backup folder, home + "/Library/Application Support/MobileSyncBak/Backup", on
// every system and whether or not it exists. Never null.
const char* GetDefualtiTunesBackupDir(void);

#ifdef __cplusplus
}

#include <string>

// The folders, from the platform's home folder: the sync folder
// (".../Library/Application Support/MobileSync"), the backup folder (sync folder + "/Backup")
// and the bak folder (".../Library/Application Support/MobileSyncBak").
std::string iTunesBackupSyncDir();
std::string iTunesBackupDir();
std::string iTunesMobileSyncBakDir();
#endif
