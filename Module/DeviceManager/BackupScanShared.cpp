// What both halves of the backup scan share: the scanner's constants, the path and ini
// helpers, and the WhatsApp account read from inside an iOS backup.
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "BackupScanInternal.h"
#include "ITunesDeviceListen.h"
#include "IniObj.h"
#include "plistCpp/Plist.hpp"
#include "std_file.h"
#include "std_path.h"

const std::string kTarvo = "Tarvo";
const std::string kFerrolin = "Ferrolin";
const std::string kFerrolinForWhatsApp = "Ferrolin for WhatsApp";
const std::vector<std::string> g_arrWhatsAppPath = {
    "/7c/7c7fba66680ef796b916b067077cc246adacf01d",
    "/database/msgstore.db",
    "/72/724bd3b98b18518b455a87c1f3ac3a0d189c4466",
};
const std::vector<std::string> g_arrWhatsAppAccountPath = {
    "/68/681840b90e793135c38aafed9c9694011cfe95e0",
    "/681840b90e793135c38aafed9c9694011cfe95e0",
    "/be/be7e71b773c6d7d4114a8acf0529f623f3884bfb",
    "/be7e71b773c6d7d4114a8acf0529f623f3884bfb",
};
const std::vector<std::string> s_str_Ferrolin_Array = {
    "Vantoro Tarvo",         "Vantoro TarvoPro",      "Vantoro Ferrolin",
    "Vantoro Ferrolin Lite", "Ferrolin for WhatsApp",
};

namespace backup_scan {

std::string Normalised(std::string path) {
  STD_PATH_FormatA(path);
  return path;
}

std::string ParentFolder(const std::string& path) {
  std::string parent;
  STD_PATH_GetUpFolderA(path, parent);
  return parent;
}

bool LoadExistingIni(CIniObj& ini, const std::string& path) {
  return STD_PATH_ExistA(path) && ini.load(path);
}

std::optional<std::string> ReadDownloadedBackupKeys(CIniObj& ini, CBaseDevice& record) {
  const std::string section = "backup_info";
  record.SetBackupDateStr(ini.getIni_string(section, "downloadTimeStr", ""));
  record.SetDeviceName(ini.getIni_string(section, "deviceName", ""));
  std::string dataPath = Normalised(ini.getIni_string(section, "backupPath", ""));
  if (!STD_PATH_ExistA(dataPath)) return std::nullopt;
  record.SetDevicePath(dataPath);
  record.SetDeviceSerial(ini.getIni_string(section, "serialNumber", ""));
  record.SetDeviceiOSVersion(ini.getIni_string(section, "iOSVersion", ""));
  record.SetDeviceUUID(ini.getIni_string(section, "deviceID", ""));
  return dataPath;
}

}  // namespace backup_scan

using backup_scan::Normalised;

namespace {

// The text of a libplist string node; "" for any other node or an empty text, and for a text
// that holds a zero byte, as a UTF-16 text can: libplist's getter aborts the process on it.
std::string PlistNodeText(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::string();
  uint64_t length = 0;
  const char* held = plist_get_string_ptr(node, &length);
  if (held == nullptr || std::strlen(held) != length) return std::string();
  char* value = nullptr;
  plist_get_string_val(node, &value);
  std::string text = value != nullptr ? value : "";
  std::free(value);
  return text;
}

// The account named by a WhatsApp preferences dictionary, before any "@" is cut. The walk
// over the keys runs only when `walkable`.
std::string AccountFromPreferences(plist_t root, bool walkable) {
  for (const char* key : {"LastOwnJabberID", "OwnJabberID", "OwnPhoneNumber"}) {
    std::string account = PlistNodeText(plist_dict_get_item(root, key));
    if (!account.empty()) return account;
  }
  std::string account;
  if (!walkable) return account;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(root, &iter);
  if (iter == nullptr) return account;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root, iter, &key, &value);
    if (key == nullptr) break;
    const std::string name = key;
    std::free(key);
    if (name.compare(0, 5, "props") == 0) {
      const size_t dash = name.find('-');
      account = dash == std::string::npos ? name : name.substr(dash + 1);
      if (!account.empty()) break;
    }
  }
  std::free(iter);
  return account;
}

// True when libplist may be given the bytes: a binary property list that our own codec reads
// whole. libplist's reader recurses once per nesting level without a bound and builds a value
// for every reference to an object; our codec refuses deep nesting and bounds the values a
// read may produce, and both walk the same objects from the same top object. libplist reads
// no other form, so anything else gives no account either way. *walkable tells whether libplist
// may walk the keys of the top dictionary: its walk aborts the process at a key that holds a
// zero byte, as a UTF-16 key can.
bool ReadableByLibplist(const char* bytes, int length, bool* walkable) {
  static const char kMagic[] = "bplist00";
  if (length < 8 || std::memcmp(bytes, kMagic, 8) != 0) return false;
  try {
    PlistValue value;
    Plist::readPlist(bytes, length, value);
    *walkable = true;
    if (const PlistDictionary* top = boost::any_cast<PlistDictionary>(&value)) {
      for (const auto& entry : *top) {
        if (entry.first.find('\0') != std::string::npos) *walkable = false;
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// The WhatsApp account that an iOS backup's preferences file names; "" when there is none.
// Only the first candidate file that exists is read.
std::string GetWhatsAppAccountiOS(const std::string& folder) {
  std::string candidate;
  for (const std::string& relative : g_arrWhatsAppAccountPath) {
    std::string path = Normalised(folder + relative);
    if (STD_PATH_ExistA(path)) {
      candidate = std::move(path);
      break;
    }
  }
  if (candidate.empty()) return std::string();

  // Read only (the file may lie on read-only media or in a read-only backup), and without
  // waiting: a FIFO or a device in its place is refused, never opened for a blocking read.
  int length = 0;
  char* bytes = static_cast<char*>(STD_FILE_ReadBufA(candidate, &length));
  if (bytes == nullptr) return std::string();

  plist_t root = nullptr;
  bool walkable = false;
  if (ReadableByLibplist(bytes, length, &walkable))
    plist_from_bin(bytes, static_cast<uint32_t>(length), &root);
  std::free(bytes);
  if (root == nullptr) return std::string();
  std::string account;
  if (plist_get_node_type(root) == PLIST_DICT) account = AccountFromPreferences(root, walkable);
  plist_free(root);

  const size_t at = account.find('@');
  if (at != std::string::npos) account.resize(at);
  return account;
}
