#include "Tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>

#include "Public.h"
#include "log.h"
#include "plistCpp/Plist.hpp"
#include "qxp/process_info.h"

// POSIX basename (libgen.h replaces the GNU one that <cstring> declares).
#include <libgen.h>

std::string GetOSXVersion() {
  std::optional<std::string> version = qxp::OsVersionString();
  if (!version) return "";
  std::string separator = ",";
  if (std::optional<std::string> name = qxp::OsName()) separator = *name;
  return *version + separator;
}

namespace {

const std::string kCompanyName = "Vantoro";
const char kUnknown[] = "Unknow";
constexpr int64_t kAppleEpochOffset = 978307200;

void MakeFolderIfMissing(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) mkdir(path.c_str(), 0755);
}

// Writes the record as a binary property list; a failed write leaves no trace but the file.
void WriteRecord(const PlistDictionary& dictionary, const std::string& path) {
  try {
    Plist::writePlistBinary(path.c_str(), PlistValue(dictionary));
  } catch (const std::exception&) {
  }
}

// Closes the target and reports whether everything written reached it.
bool CloseTarget(FILE* target) { return std::fclose(target) == 0; }

}  // namespace

namespace Tools {

std::string sUserPathstr;

std::string GetSystemInfoQX() {
  const std::string info = GetOSXVersion();
  // The text comes from the system: it is an argument, never the format.
  log_handler("GetSystemInfoQX", __FILE__, __LINE__, 600, "[QXINFO]:%s", info.c_str());
  return info;
}

std::string GetFileName(std::string path) {
  std::vector<char> copy(path.begin(), path.end());
  copy.push_back('\0');
  return basename(copy.data());
}

void ReverseBytes(unsigned char** buffer, int start, int count) {
  if (buffer == nullptr || *buffer == nullptr || start < 0 || count <= 0) return;
  if (start > INT_MAX - count) return;
  std::reverse(*buffer + start, *buffer + start + count);
}

bool MyCopyFile(std::string source, std::string target) {
  if (source.empty() || target.empty()) return false;
  struct stat sourceInfo {};
  struct stat targetInfo {};
  // Opening the target would empty the source before it is read.
  if (stat(source.c_str(), &sourceInfo) == 0 && stat(target.c_str(), &targetInfo) == 0 &&
      sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino) {
    return false;
  }
  FILE* in = std::fopen(source.c_str(), "rb");
  if (in == nullptr) return false;
  struct stat opened {};
  if (fstat(fileno(in), &opened) != 0 || S_ISDIR(opened.st_mode)) {
    std::fclose(in);
    return false;
  }
  FILE* out = std::fopen(target.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  char chunk[1024];
  for (;;) {
    size_t got = std::fread(chunk, 1, sizeof chunk, in);
    if (got == 0) break;
    if (std::fwrite(chunk, 1, got, out) < got) {
      std::fclose(in);
      std::fclose(out);
      return false;
    }
  }
  const bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  const bool closed = CloseTarget(out);
  return !readFailed && closed;
}

void string_replace(std::string& subject, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  size_t at = 0;
  while ((at = subject.find(from, at)) != std::string::npos) {
    subject.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string PathCombineStr(std::string first, std::string second) {
  if (first.size() < 2) return "";
  if (first.back() != '/') first += '/';
  return first + second;
}

bool IsFileExist(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0) return true;
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool MyDeleteFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

PlistDictionary CreateBackupPlist(TavinType::BackupSaveType type, const std::string& value,
                                  PlistDictionary& dictionary, const std::string& path) {
  if (type == TavinType::SaveTypeFirst || type == TavinType::SaveTypeSecond) {
    dictionary.emplace("1", PlistValue(value));
  }
  WriteRecord(dictionary, path);
  return dictionary;
}

PlistDictionary CreateRecrodDictionaryAndWritePlist(const std::string& serial,
                                                    PlistDictionary& dictionary,
                                                    const std::string& path) {
  dictionary.emplace("SerialNumber", PlistValue(serial));
  for (const char* key : {"0", "1", "2"})
    dictionary.emplace(key, PlistValue(std::string(kUnknown)));
  WriteRecord(dictionary, path);
  return dictionary;
}

std::string GetAppTempDir() { return get_module_path(); }

std::string GetAppleMobileBackupExePath() {
  return "/System/Library/PrivateFrameworks/MobileDevice.framework/Versions/A/"
         "AppleMobileDeviceHelper.app/Contents/Resources/AppleMobileBackup";
}

std::string GetLocalAppDataPath(std::string name) {
  std::string path = "\\" + name;
  MakeFolderIfMissing(path);
  return path;
}

void SetUserPath(std::string path) {
  if (!path.empty()) sUserPathstr = std::move(path);
}

std::string GetBackupPath() {
  std::string path = sUserPathstr + "/bexil";
  MakeFolderIfMissing(path);
  path += "/backup";
  MakeFolderIfMissing(path);
  return path;
}

std::string GetTempFolderPath() {
  const std::string bundle = get_module_path();
  if (bundle.empty()) return "";
  const std::string path = PathCombineStr(bundle, "TempFiles");
  if (!IsFileExist(path)) mkdir(path.c_str(), 0755);
  return path;
}

int64_t AjustDateTimeAsAppleEpoch(int64_t t, int64_t now) {
  if (t < 0 || t > now) return now - kAppleEpochOffset;
  if (t <= now - kAppleEpochOffset) return t;
  // Between 2001 and now on the Unix count, now itself included: it counted from 1970.
  return t - kAppleEpochOffset;
}

int64_t GetCurrentUnixEpochSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string GetBackupFloderName(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return kCompanyName + "_Tarvo_Complete_Backup";
  return kCompanyName + "_" + first + "_" + second + "_" + "Backup";
}

bool GetAllDiskPath(std::vector<std::string>& paths) { return !paths.empty(); }

std::string AccordingiTunesPathGetLastLoseFile(const std::string&, const std::string&) {
  return "";
}
std::string CreateLargeDataTempForder(const std::string&, const std::string&) { return ""; }
void DeleteFolder(const std::string&) {}
std::string GetBackupConfigPath() { return ""; }
std::string GetLocalAppDataPath() { return ""; }
int GetCleanSize(const std::string&) { return 0; }
int GetDeviceBackupDate(const std::string&, int64_t) { return 0; }
std::string GetiTunesBackupPath() { return ""; }
int GetLargeVideoSize() { return 0; }
std::string GetLargeVideoSizeConfigPath() { return ""; }
std::string GetLoseFilesPath(const std::string&, const std::string&) { return ""; }
std::string GetMobieBackupPath(const std::string&, const std::string&) { return ""; }
std::string GetStartupPath() { return ""; }
std::string GetTimeString(int64_t) { return ""; }
PlistDictionary ReadBackupInfoFile(TavinType::BackupSaveType, const std::string&) { return {}; }
std::string GetMaximumFreeSpaceDisk(const std::vector<std::string>&) { return ""; }
std::string GetConfigFolder() { return ""; }
void ClearTempFolder() {}

}  // namespace Tools
