// Tools: free functions the library exports for the application and the sibling modules:
// path and file helpers, the products' backup and temporary folders, backup folder names,
// a date adjustment between the Unix and the Apple epoch, and two writers of small backup
// record files in binary property-list form. All texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plistCpp/PlistValue.hpp"

// The running system's version text followed directly by its name ("6.1.0-18-amd64Linux"),
// or by "," when the system gives no name; "" when it gives no version text.
std::string GetOSXVersion();

namespace TavinType {

// Which record CreateBackupPlist writes; both add the same key "1".
enum BackupSaveType : int {
  SaveTypeFirst = 0,
  SaveTypeSecond = 1,
};

}  // namespace TavinType

namespace Tools {

// Base folder of the products' backup folder; "" until SetUserPath. Set it before other
// threads call GetBackupPath: it is not guarded.
extern std::string sUserPathstr;

// GetOSXVersion()'s text; logs it once per call as "[QXINFO]:" followed by the text.
std::string GetSystemInfoQX();

// The last component, as POSIX basename gives it: a trailing '/' is ignored, "/" for a path
// of slashes only, "." for an empty path.
std::string GetFileName(std::string path);

// Reverses the bytes [start, start + count) of the block *buffer in place. Nothing changes
// when buffer or *buffer is null, start is negative, count is 0 or less, or the range's end
// does not fit an int. The caller vouches that the range lies inside the block.
void ReverseBytes(unsigned char** buffer, int start, int count);

// Copies the file source to target (created or emptied). False when either name is empty,
// both name the same file, the source cannot be opened or is a folder, the target cannot be
// opened, or reading, writing or closing the target fails; a target that failed part-way
// keeps what was written.
bool MyCopyFile(std::string source, std::string target);

// Replaces every occurrence of `from` in `subject`, left to right, without searching the
// inserted text again; an empty `from` changes nothing.
void string_replace(std::string& subject, const std::string& from, const std::string& to);

// first + "/" (unless first ends with '/') + second; "" when first is shorter than 2.
std::string PathCombineStr(std::string first, std::string second);

// True when a file or folder exists at path.
bool IsFileExist(const std::string& path);

// Removes a file or an empty folder; true on success.
bool MyDeleteFile(const std::string& path);

// Adds "1" = value (for the two save types, unless "1" is present), writes the dictionary as
// a binary property list to path (a failure leaves the file missing or unchanged and is not
// reported) and returns a copy of the dictionary.
PlistDictionary CreateBackupPlist(TavinType::BackupSaveType type, const std::string& value,
                                  PlistDictionary& dictionary, const std::string& path);

// Adds "SerialNumber" = serial and "0", "1", "2" = "Unknow", each unless present, then
// writes and returns as CreateBackupPlist does.
PlistDictionary CreateRecrodDictionaryAndWritePlist(const std::string& serial,
                                                    PlistDictionary& dictionary,
                                                    const std::string& path);

// The application bundle's folder with a trailing '/' (get_module_path()).
std::string GetAppTempDir();

// The fixed path of the platform's backup helper tool.
std::string GetAppleMobileBackupExePath();

// "\" + name, relative to the working folder; creates that folder (mode 0755) when nothing
// is there. The text is returned whether or not the folder could be made.
std::string GetLocalAppDataPath(std::string name);

// Replaces sUserPathstr with a non-empty path; an empty one is ignored.
void SetUserPath(std::string path);

// sUserPathstr + "/bexil/backup", each level created (mode 0755) when missing; failures to
// create are not reported.
std::string GetBackupPath();

// The bundle folder + "TempFiles", created (mode 0755) when missing; "" when the bundle
// folder is unknown.
std::string GetTempFolderPath();

// Makes t count from the Apple epoch (2001-01-01), given now, the current Unix time: t below
// 0 or after now gives now on the Apple epoch; t up to now minus 978307200 is kept (it
// already counts from 2001); a later t, up to now, counted from 1970 and loses 978307200.
int64_t AjustDateTimeAsAppleEpoch(int64_t t, int64_t now);

// Seconds since the Unix epoch, from the system clock.
int64_t GetCurrentUnixEpochSeconds();

// "Vantoro_<first>_<second>_Backup"; "Vantoro_Tarvo_Complete_Backup" when either is empty.
std::string GetBackupFloderName(const std::string& first, const std::string& second);

// True when the list holds a path; the list is not changed.
bool GetAllDiskPath(std::vector<std::string>& paths);

// Kept for the callers; these do nothing and return an empty result.
std::string AccordingiTunesPathGetLastLoseFile(const std::string& first, const std::string& second);
std::string CreateLargeDataTempForder(const std::string& first, const std::string& second);
void DeleteFolder(const std::string& path);
std::string GetBackupConfigPath();
std::string GetLocalAppDataPath();
int GetCleanSize(const std::string& path);
int GetDeviceBackupDate(const std::string& path, int64_t time);
std::string GetiTunesBackupPath();
int GetLargeVideoSize();
std::string GetLargeVideoSizeConfigPath();
std::string GetLoseFilesPath(const std::string& first, const std::string& second);
std::string GetMobieBackupPath(const std::string& first, const std::string& second);
std::string GetStartupPath();
std::string GetTimeString(int64_t time);
PlistDictionary ReadBackupInfoFile(TavinType::BackupSaveType type, const std::string& path);
std::string GetMaximumFreeSpaceDisk(const std::vector<std::string>& paths);
std::string GetConfigFolder();
void ClearTempFolder();

}  // namespace Tools
