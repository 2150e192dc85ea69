// iTunes-backup relocation: on macOS 10.14 and later the MobileSync backup folder is reached
// through Finder scripting, so backups are listed, copied for inspection and moved between
// "Library/Application Support/MobileSync/Backup" and the library's own
// "Library/Application Support/MobileSyncBak/Backup" by scripts run with osascript.
//
// Every function runs on the caller's thread and waits for each script. Calls must not
// overlap. Texts returned as const char* are UTF-8, belong to the library and stay valid
// until the same thread's next call of one of the exported functions; the caller copies
// them and does not free them. A backup name is one folder name: a null or empty name, ".",
// "..", or a name holding '/' is refused (null or false) before anything is touched.
#pragma once

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

// True on macOS 10.14 or later (major version above 10, or minor above 13); false when the
// system is not macOS.
bool IsMajaveOS(void);

// Copies each listed backup's Info.plist and Manifest.plist to "/tmp/Backup/<name>/" through
// Finder. "/tmp/Backup", also when single copies failed; null before 10.14, when the listing
// gives no backup, or when "/tmp/Backup" is not a folder of the current user's own.
const char* CreatelAllBackupList(void);

// Removes "/tmp/Backup" with all it holds; true when it is gone. False, touching nothing,
// when it is a link or not the current user's.
bool DeleteAllBackupList(void);

// Moves one backup into the bak backup folder, replacing an older copy there (which is put
// back when the move fails). The bak backup folder, or null.
const char* MoveiTunesBackupToBak(const char* name);

// Moves one backup from the bak backup folder back; when the backup folder already holds
// the name, the bak copy is first renamed with "-" and the date. The path the backup had in
// the bak backup folder, or null.
const char* RestoreiTunesBackupFromBak(const char* name);

// Moves the whole backup folder aside to become the bak backup folder, merging an older bak
// backup folder into it; asks for Finder control again (at most twice) when the listing is
// refused. The bak backup folder, or null.
const char* MoveAlliTunesBackupToBak(void);

// Moves the bak backup folder, or each backup in it, back into the sync folder. False only
// before 10.14 or when the whole folder could not be moved.
bool RestoreAlliTunesBackupFromBak(void);

// The bak backup folder, home + "/Library/Application Support/MobileSyncBak/Backup", on
// every system and whether or not it exists. Never null.
const char* GetDefualtiTunesBackupDir(void);

#ifdef __cplusplus
}

#include <optional>
#include <string>
#include <vector>

// The folders, from the platform's home folder: the sync folder
// (".../Library/Application Support/MobileSync"), the backup folder (sync folder + "/Backup")
// and the bak folder (".../Library/Application Support/MobileSyncBak").
std::string iTunesBackupSyncDir();
std::string iTunesBackupDir();
std::string iTunesMobileSyncBakDir();
// The bak backup folder (bak folder + "/Backup") that GetDefualtiTunesBackupDir returns, as a
// text of the caller's own: the library's code never replaces the application's returned texts.
std::string iTunesBakBackupDir();

// Runs "/usr/bin/osascript -e script" and gives its standard output, or its standard error
// when the output is empty; a stream that is not valid UTF-8 counts as empty.
std::string OsascriptTask(const std::string& script);

// The names in the backup folder as Finder lists them; nullopt when Finder gives no listing
// (an empty folder included, or a refusal, which goes to the console log).
std::optional<std::vector<std::string>> ListiTunesBackup();

// Copies <backup folder>/<name>/<fileName> into "/tmp/Backup/<name>" through Finder,
// replacing an earlier copy; true when Finder reports the copied file.
bool CopyiTunesFiles(const std::string& name, const std::string& fileName);

// Copies the folder of one backup into "/tmp/Backup" through Finder.
bool CopyiTunesDir(const std::string& name);

// Moves through Finder: with a name, that backup between the backup folder and the bak backup
// folder; without, the whole folder. `restore` moves back from the bak side.
bool MoveiTunesDir(const std::optional<std::string>& name, bool restore);

// Every '/' becomes ':', then one leading and one trailing ':' are dropped.
std::string ToAliasPath(std::string path);

// Removes the item at path with all it holds (links are not followed); true when nothing is
// left there.
bool RmFile(const std::string& path);

// True when a folder is at path afterwards (made with its missing parents).
bool CreateDir(const std::string& path);

// Renames path to path + the next value of a process-wide counter (1, 2, ...) that names no
// item yet; the new path, or nullopt.
std::optional<std::string> RenameFile(const std::string& path);

// The local date and time, "yyyy-MM-dd HH:mm:ss".
std::string GetFormatDate();
#endif
