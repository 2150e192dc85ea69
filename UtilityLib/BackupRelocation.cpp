#include "BackupRelocation.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "FinderListing.h"
#include "qxp/console_log.h"
#include "qxp/process_info.h"
#include "qxp/script_runner.h"
#include "qxp/system_version.h"
#include "qxp/text.h"

namespace fs = std::filesystem;

namespace {

const char kOsascript[] = "/usr/bin/osascript";
const char kTccutil[] = "/usr/bin/tccutil";
const char kBackupName[] = "Backup";
// The application reads the copies here, so the shared path stays.
const char kCopyRoot[] = "/tmp/Backup";
// Shorter entries of a backup folder are not backups.
constexpr size_t kMinBackupNameUnits = 20;

const char kListScript[] = "tell application \"Finder\" to get items of alias \"%@\"";
const char kCopyFileScript[] =
    "tell application \"Finder\" to copy file POSIX file \"%@\" to folder POSIX file \"%@\"";
const char kCopyFolderScript[] =
    "tell application \"Finder\" to copy folder POSIX file \"%@/%@\" to folder POSIX file \"/tmp/%@\"";
const char kRestoreOneScript[] =
    "tell application \"Finder\" to move folder POSIX file \"%@/%@/%@\" to folder POSIX file \"%@\"";
const char kRestoreAllScript[] =
    "tell application \"Finder\" to move folder POSIX file \"%@/%@\" to folder POSIX file \"%@\"";
const char kMoveOneScript[] =
    "tell application \"Finder\" to move folder POSIX file \"%@/%@\" to folder POSIX file \"%@/%@\"";
const char kMoveAllScript[] =
    "tell application \"Finder\" to move folder POSIX file \"%@\" to folder POSIX file \"%@\"";

std::atomic<unsigned> g_renameCounter{1};

// The one buffer behind every returned text of this thread.
const char* ReturnText(std::string text) {
  thread_local std::string buffer;
  buffer = std::move(text);
  return buffer.c_str();
}

bool IsBackupName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool IsBackupName(const char* name) { return name != nullptr && IsBackupName(std::string(name)); }

// An item at path, a dangling link included.
bool ItemExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The file manager's move: never onto an existing item.
bool MoveItem(const std::string& from, const std::string& to, std::string* error = nullptr) {
  if (ItemExists(to)) {
    if (error != nullptr) *error = "an item with the same name already exists";
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (error != nullptr) *error = std::generic_category().message(errno);
  return false;
}

// Length in UTF-16 units; a byte that starts no valid UTF-8 sequence counts as one.
size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length > 1 && !qxp::IsValidUtf8(text.substr(i, length))) length = 0;
    units += length == 4 ? 2 : 1;
    i += length == 0 ? 1 : length;
  }
  return units;
}

// The entries of a folder that count as backups, by name.
std::vector<std::string> BackupEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (Utf16Length(name) >= kMinBackupNameUnits) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Inside an AppleScript string literal a backslash and a double quote need a backslash.
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The template with each "%@" replaced, in order, by the escaped texts.
std::string FillScript(const char* script, std::initializer_list<std::string> texts) {
  std::string out = script;
  size_t at = 0;
  for (const std::string& text : texts) {
    at = out.find("%@", at);
    if (at == std::string::npos) break;
    const std::string inserted = Escaped(text);
    out.replace(at, 2, inserted);
    at += inserted.size();
  }
  return out;
}

struct FinderRun {
  bool exitedCleanly = false;  // started and exited with status 0
  std::string out;
  std::string err;
};

FinderRun RunFinderScript(const std::string& script) {
  qxp::ScriptResult result = qxp::RunScript(kOsascript, {"-e", script});
  FinderRun run;
  run.exitedCleanly = result.started && result.exitStatus == 0;
  if (qxp::IsValidUtf8(result.out)) run.out = std::move(result.out);
  if (qxp::IsValidUtf8(result.err)) run.err = std::move(result.err);
  qxp::ConsoleLog("got\n %s", (run.out.empty() ? run.err : run.out).c_str());
  return run;
}

// A step succeeded when Finder finished without error and its answer names the result; an
// error message quotes the script's paths, so standard error never counts.
bool FinderDid(const std::string& script, const std::string& expected) {
  FinderRun run = RunFinderScript(script);
  return run.exitedCleanly && !run.out.empty() && run.out.find(expected) != std::string::npos;
}

// "/tmp/Backup" is shared by every user: it is used only when it is a real folder of our own
// (not a link another user planted), and made with mode 0700 so the copies stay private.
enum class CopyRoot { Missing, Ours, Foreign };

CopyRoot InspectCopyRoot() {
  struct stat info {};
  if (lstat(kCopyRoot, &info) != 0) return errno == ENOENT ? CopyRoot::Missing : CopyRoot::Foreign;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return CopyRoot::Foreign;
  return CopyRoot::Ours;
}

// A private folder at path: made with mode 0700, or already there as a real folder of ours.
bool PrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  return (info.st_mode & 0077) == 0 || chmod(path.c_str(), 0700) == 0;
}

bool PrepareCopyRoot() {
  return InspectCopyRoot() != CopyRoot::Foreign && PrivateFolder(kCopyRoot);
}

}  // namespace

std::string iTunesBackupSyncDir() {
  return qxp::HomeFolder() + "/Library/Application Support/MobileSync";
}

std::string iTunesBackupDir() { return iTunesBackupSyncDir() + "/" + kBackupName; }

std::string iTunesMobileSyncBakDir() {
  return qxp::HomeFolder() + "/Library/Application Support/MobileSyncBak";
}

std::string iTunesBakBackupDir() { return iTunesMobileSyncBakDir() + "/" + kBackupName; }

std::string OsascriptTask(const std::string& script) {
  FinderRun run = RunFinderScript(script);
  return run.out.empty() ? run.err : run.out;
}

std::string ToAliasPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', ':');
  if (!path.empty() && path.front() == ':') path.erase(0, 1);
  if (!path.empty() && path.back() == ':') path.pop_back();
  return path;
}

bool RmFile(const std::string& path) {
  if (!ItemExists(path)) return true;
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec && !ItemExists(path);
}

bool CreateDir(const std::string& path) {
  if (FolderExists(path)) return true;
  std::error_code ec;
  fs::create_directories(path, ec);
  return FolderExists(path);
}

std::optional<std::string> RenameFile(const std::string& path) {
  std::string candidate;
  do {
    candidate = path + std::to_string(g_renameCounter.fetch_add(1));
  } while (ItemExists(candidate));
  if (!MoveItem(path, candidate)) return std::nullopt;
  return candidate;
}

std::string GetFormatDate() {
  const time_t now = time(nullptr);
  struct tm local {};
  char text[32] = {0};
  if (localtime_r(&now, &local) == nullptr) return "";
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::optional<std::vector<std::string>> ListiTunesBackup() {
  FinderRun run = RunFinderScript(FillScript(kListScript, {ToAliasPath(iTunesBackupDir())}));
  if (!run.exitedCleanly || run.out.find("folder MobileSync") == std::string::npos) {
    if (run.err.find("-1743") != std::string::npos) qxp::ConsoleLog("ListiTunesBackup not authorized");
    return std::nullopt;
  }
  return FinderItemNames(run.out);
}

bool CopyiTunesFiles(const std::string& name, const std::string& fileName) {
  if (!IsBackupName(name) || !IsBackupName(fileName)) return false;
  const std::string source = iTunesBackupDir() + "/" + name + "/" + fileName;
  if (!ItemExists(source)) return false;
  const std::string target = std::string(kCopyRoot) + "/" + name;
  if (!PrepareCopyRoot() || !PrivateFolder(target)) return false;
  if (!RmFile(target + "/" + fileName)) return false;
  return FinderDid(FillScript(kCopyFileScript, {source, target}), fileName);
}

bool CopyiTunesDir(const std::string& name) {
  if (!IsBackupName(name) || !PrepareCopyRoot()) return false;
  return FinderDid(FillScript(kCopyFolderScript, {iTunesBackupDir(), name, kBackupName}), name);
}

bool MoveiTunesDir(const std::optional<std::string>& name, bool restore) {
  if (name && !IsBackupName(*name)) return false;
  std::string script;
  if (restore) {
    script = name ? FillScript(kRestoreOneScript, {iTunesMobileSyncBakDir(), kBackupName, *name, iTunesBackupDir()})
                  : FillScript(kRestoreAllScript, {iTunesMobileSyncBakDir(), kBackupName, iTunesBackupSyncDir()});
  } else {
    script = name ? FillScript(kMoveOneScript, {iTunesBackupDir(), *name, iTunesMobileSyncBakDir(), kBackupName})
                  : FillScript(kMoveAllScript, {iTunesBackupDir(), iTunesMobileSyncBakDir()});
  }
  // Finder answers with the moved folder; a backup is recognised by its name up to the first '-'.
  const std::string expected = name ? name->substr(0, name->find('-')) : std::string("folder Backup");
  return FinderDid(script, expected);
}

extern "C" bool IsMajaveOS(void) {
  std::optional<qxp::SystemVersion> version = qxp::MacSystemVersion();
  if (!version) return false;
  return version->major > 10 || version->minor > 13;
}

extern "C" const char* CreatelAllBackupList(void) {
  if (!IsMajaveOS()) return nullptr;
  std::optional<std::vector<std::string>> names = ListiTunesBackup();
  if (!names || names->empty()) return nullptr;
  if (!PrepareCopyRoot()) return nullptr;
  for (const std::string& name : *names) {
    const std::string alias = ToAliasPath(name);
    if (!CopyiTunesFiles(alias, "Info.plist")) qxp::ConsoleLog("CopyiTunesFiles %s Info.plist Failed!", alias.c_str());
    if (!CopyiTunesFiles(alias, "Manifest.plist")) {
      qxp::ConsoleLog("CopyiTunesFiles %s Manifest.plist Failed!", alias.c_str());
    }
  }
  return ReturnText(kCopyRoot);
}

extern "C" bool DeleteAllBackupList(void) {
  switch (InspectCopyRoot()) {
    case CopyRoot::Missing:
      return true;
    case CopyRoot::Foreign:
      return false;
    case CopyRoot::Ours:
      break;
  }
  return RmFile(kCopyRoot);
}

extern "C" const char* MoveiTunesBackupToBak(const char* name) {
  if (!IsBackupName(name) || !IsMajaveOS()) return nullptr;
  const std::string backup = name;
  if (!ItemExists(iTunesBackupDir() + "/" + backup)) return nullptr;
  const std::string bakBackup = iTunesBakBackupDir();
  if (!CreateDir(bakBackup)) return nullptr;
  // The older copy is kept aside until the move succeeded, so a refused move loses nothing.
  const std::string older = bakBackup + "/" + backup;
  std::optional<std::string> aside;
  if (ItemExists(older)) {
    aside = RenameFile(older);
    if (!aside) return nullptr;
  }
  if (!MoveiTunesDir(backup, false)) {
    if (aside && !MoveItem(*aside, older)) {
      qxp::ConsoleLog("MoveiTunesBackupToBak could not put the older copy back to %s; it is at %s", older.c_str(),
                      aside->c_str());
    }
    return nullptr;
  }
  if (aside) RmFile(*aside);
  return ReturnText(bakBackup);
}

extern "C" const char* RestoreiTunesBackupFromBak(const char* name) {
  if (!IsBackupName(name) || !IsMajaveOS()) return nullptr;
  const std::string backup = name;
  const std::string item = iTunesBakBackupDir() + "/" + backup;
  if (!ItemExists(item)) return nullptr;
  std::string restoring = backup;
  if (ItemExists(iTunesBackupDir() + "/" + backup)) {
    const std::string dated = backup + "-" + GetFormatDate();
    const std::string datedPath = iTunesBakBackupDir() + "/" + dated;
    if (MoveItem(item, datedPath)) {
      restoring = dated;
    } else {
      qxp::ConsoleLog("RestoreiTunesBackupFromBak moveItemAtPath %s to %s failed.", backup.c_str(), datedPath.c_str());
    }
  }
  if (!MoveiTunesDir(restoring, true)) return nullptr;
  return ReturnText(item);
}

extern "C" const char* MoveAlliTunesBackupToBak(void) {
  if (!IsMajaveOS() || !FolderExists(iTunesBackupDir())) return nullptr;
  std::optional<std::vector<std::string>> names = ListiTunesBackup();
  for (int attempt = 0; attempt < 2 && !names; ++attempt) {
    // This resets the Automation choices of every application, not only ours: kept, since the
    // application relies on the system asking the user again.
    qxp::RunScript(kTccutil, {"reset", "AppleEvents"});
    names = ListiTunesBackup();
    qxp::ConsoleLog("open appleevent try again");
  }
  if (!names || names->empty()) return nullptr;
  const std::string bakBackup = iTunesBakBackupDir();
  std::optional<std::string> older;
  if (ItemExists(bakBackup)) {
    older = RenameFile(bakBackup);
    if (!older) return nullptr;
  } else if (!CreateDir(iTunesMobileSyncBakDir())) {
    return nullptr;
  }
  if (!MoveiTunesDir(std::nullopt, false)) {
    // The older folder goes back where the application looks for it.
    if (older && !MoveItem(*older, bakBackup)) {
      qxp::ConsoleLog("MoveAlliTunesBackupToBak could not put the older copy back to %s; it is at %s",
                      bakBackup.c_str(), older->c_str());
    }
    return nullptr;
  }
  if (older) {
    bool allMoved = true;
    for (const std::string& entry : BackupEntries(*older)) {
      std::string target = bakBackup + "/" + entry;
      if (ItemExists(target)) target = bakBackup + "/" + entry + "-" + GetFormatDate();
      allMoved = MoveItem(*older + "/" + entry, target) && allMoved;
    }
    if (allMoved) RmFile(*older);
  }
  return ReturnText(bakBackup);
}

extern "C" bool RestoreAlliTunesBackupFromBak(void) {
  if (!IsMajaveOS()) return false;
  if (!FolderExists(iTunesBackupDir())) return MoveiTunesDir(std::nullopt, true);
  const std::string bakBackup = iTunesBakBackupDir();
  for (const std::string& entry : BackupEntries(bakBackup)) {
    std::string restoring = entry;
    if (ItemExists(iTunesBackupDir() + "/" + entry)) {
      const std::string dated = entry + "-" + GetFormatDate();
      const std::string datedPath = bakBackup + "/" + dated;
      std::string error;
      if (MoveItem(bakBackup + "/" + entry, datedPath, &error)) {
        restoring = dated;
      } else {
        qxp::ConsoleLog("RestoreAlliTunesBackupFromBak moveItemAtPath %s to %s failed.Error:%s", entry.c_str(),
                        datedPath.c_str(), error.c_str());
      }
    }
    if (!MoveiTunesDir(restoring, true)) qxp::ConsoleLog("RestoreAlliTunesBackupFromBak %s failed!", restoring.c_str());
  }
  return true;
}

extern "C" const char* GetDefualtiTunesBackupDir(void) { return ReturnText(iTunesBakBackupDir()); }
