// iTunes-backup relocation: the Finder scripts, the folders they act on, and the file
// manager's calls around them. What may be touched (backup names, the shared copy folder)
// is decided in RelocationPolicy.cpp.
#include "BackupRelocation.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "FinderListing.h"
#include "RelocationPolicy.h"
#include "qxp/console_log.h"
#include "qxp/files.h"
#include "qxp/process_info.h"
#include "qxp/script_runner.h"
#include "qxp/system_version.h"
#include "qxp/text.h"

using relocation::IsBackupName;
using relocation::kCopyRoot;

namespace {

const char kOsascript[] = "/usr/bin/osascript";
const char kTccutil[] = "/usr/bin/tccutil";
const char kBackupName[] = "Backup";
// Shorter entries of a backup folder are not backups.
constexpr size_t kMinBackupNameUnits = 20;

const char kListScript[] = "tell application \"Finder\" to get items of alias \"%@\"";
const char kCopyFileScript[] =
    "tell application \"Finder\" to copy file POSIX file \"%@\" to folder POSIX file \"%@\"";
const char kCopyFolderScript[] =
    "tell application \"Finder\" to copy folder POSIX file \"%@/%@\" to folder POSIX file "
    "\"/tmp/%@\"";
const char kRestoreOneScript[] =
    "tell application \"Finder\" to move folder POSIX file \"%@/%@/%@\" to folder POSIX file "
    "\"%@\"";
const char kRestoreAllScript[] =
    "tell application \"Finder\" to move folder POSIX file \"%@/%@\" to folder POSIX file \"%@\"";
const char kMoveOneScript[] =
    "tell application \"Finder\" to move folder POSIX file \"%@/%@\" to folder POSIX file "
    "\"%@/%@\"";
const char kMoveAllScript[] =
    "tell application \"Finder\" to move folder POSIX file \"%@\" to folder POSIX file \"%@\"";

std::atomic<unsigned> g_renameCounter{1};

// The one buffer behind every returned text of this thread.
const char* ReturnText(std::string text) {
  thread_local std::string buffer;
  buffer = std::move(text);
  return buffer.c_str();
}

// An item at path, a dangling link included.
bool ItemExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file manager's move: never onto an existing item.
bool MoveItem(const std::string& from, const std::string& to, std::string* error = nullptr) {
  if (qxp::RenameNoReplace(from, to)) return true;
  if (error != nullptr)
    *error = errno == EEXIST ? "an item with the same name already exists" : std::strerror(errno);
  return false;
}

// The entries of a folder that count as backups, by name, in byte order; *complete (when
// given) says whether the whole folder was listed.
std::vector<std::string> BackupEntries(const std::string& folder, bool* complete = nullptr) {
  std::vector<qxp::FolderEntry> entries;
  const qxp::FolderListing listing = qxp::ListFolder(folder, entries, qxp::FolderOrder::kByName);
  if (complete != nullptr) *complete = listing == qxp::FolderListing::kComplete;
  std::vector<std::string> names;
  for (qxp::FolderEntry& entry : entries) {
    if (qxp::LenientUtf16Length(entry.name) >= kMinBackupNameUnits)
      names.push_back(std::move(entry.name));
  }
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

bool RmFile(const std::string& path) { return !ItemExists(path) || qxp::RemoveTree(path); }

bool CreateDir(const std::string& path) {
  if (FolderExists(path)) return true;
  // Each missing folder on the way, with the modes the file creation mask leaves.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0777);
  }
  mkdir(path.c_str(), 0777);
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
    if (run.err.find("-1743") != std::string::npos)
      qxp::ConsoleLog("ListiTunesBackup not authorized");
    return std::nullopt;
  }
  return FinderItemNames(run.out);
}

bool CopyiTunesFiles(const std::string& name, const std::string& fileName) {
  if (!IsBackupName(name) || !IsBackupName(fileName)) return false;
  const std::string source = iTunesBackupDir() + "/" + name + "/" + fileName;
  if (!ItemExists(source)) return false;
  const std::string target = std::string(kCopyRoot) + "/" + name;
  if (!relocation::PrepareCopyRoot() || !relocation::PrivateFolder(target)) return false;
  if (!RmFile(target + "/" + fileName)) return false;
  return FinderDid(FillScript(kCopyFileScript, {source, target}), fileName);
}

bool CopyiTunesDir(const std::string& name) {
  if (!IsBackupName(name) || !relocation::PrepareCopyRoot()) return false;
  return FinderDid(FillScript(kCopyFolderScript, {iTunesBackupDir(), name, kBackupName}), name);
}

bool MoveiTunesDir(const std::optional<std::string>& name, bool restore) {
  if (name && !IsBackupName(*name)) return false;
  std::string script;
  if (restore) {
    script = name ? FillScript(kRestoreOneScript,
                               {iTunesMobileSyncBakDir(), kBackupName, *name, iTunesBackupDir()})
                  : FillScript(kRestoreAllScript,
                               {iTunesMobileSyncBakDir(), kBackupName, iTunesBackupSyncDir()});
  } else {
    script = name ? FillScript(kMoveOneScript,
                               {iTunesBackupDir(), *name, iTunesMobileSyncBakDir(), kBackupName})
                  : FillScript(kMoveAllScript, {iTunesBackupDir(), iTunesMobileSyncBakDir()});
  }
  // Finder answers with the moved folder; a backup is recognised by its name up to the first '-'.
  const std::string expected =
      name ? name->substr(0, name->find('-')) : std::string("folder Backup");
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
  if (!relocation::PrepareCopyRoot()) return nullptr;
  for (const std::string& name : *names) {
    const std::string alias = ToAliasPath(name);
    if (!CopyiTunesFiles(alias, "Info.plist"))
      qxp::ConsoleLog("CopyiTunesFiles %s Info.plist Failed!", alias.c_str());
    if (!CopyiTunesFiles(alias, "Manifest.plist")) {
      qxp::ConsoleLog("CopyiTunesFiles %s Manifest.plist Failed!", alias.c_str());
    }
  }
  return ReturnText(kCopyRoot);
}

extern "C" bool DeleteAllBackupList(void) { return relocation::RemoveCopyRoot(); }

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
      qxp::ConsoleLog("MoveiTunesBackupToBak could not put the older copy back to %s; it is at %s",
                      older.c_str(), aside->c_str());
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
      qxp::ConsoleLog("RestoreiTunesBackupFromBak moveItemAtPath %s to %s failed.", backup.c_str(),
                      datedPath.c_str());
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
      qxp::ConsoleLog(
          "MoveAlliTunesBackupToBak could not put the older copy back to %s; it is at %s",
          bakBackup.c_str(), older->c_str());
    }
    return nullptr;
  }
  if (older) {
    // A listing that broke off may have missed backups: the numbered folder then stays, as
    // after a failed move, instead of being removed with them.
    bool allMoved = false;
    const std::vector<std::string> entries = BackupEntries(*older, &allMoved);
    for (const std::string& entry : entries) {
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
        qxp::ConsoleLog("RestoreAlliTunesBackupFromBak moveItemAtPath %s to %s failed.Error:%s",
                        entry.c_str(), datedPath.c_str(), error.c_str());
      }
    }
    if (!MoveiTunesDir(restoring, true))
      qxp::ConsoleLog("RestoreAlliTunesBackupFromBak %s failed!", restoring.c_str());
  }
  return true;
}

extern "C" const char* GetDefualtiTunesBackupDir(void) { return ReturnText(iTunesBakBackupDir()); }
