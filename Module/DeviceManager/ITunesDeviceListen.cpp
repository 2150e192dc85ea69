// The backup scan's first half: the scanner's start and edition test, the iTunes/Finder listing, and one backup folder read
// into a record (iCloud download, own device backup or iTunes/Finder backup).
#include "ITunesDeviceListen.h"

#include <dirent.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "BackupScanInternal.h"
#include "IniObj.h"
#include "BackupRelocation.h"
#include "log.h"
#include "plistCpp/Plist.hpp"
#include "qxp/process_info.h"
#include "qxp/property_list.h"
#include "std_file.h"
#include "std_objc.h"
#include "std_path.h"
#include "std_str.h"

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
    "Vantoro Tarvo", "Vantoro TarvoPro", "Vantoro Ferrolin", "Vantoro Ferrolin Lite",
    "Ferrolin for WhatsApp",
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

size_t Utf16Length(const std::string& text) {
  size_t units = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07u;
    }
    bool valid = length != 0 && i + length <= size;
    for (size_t k = 1; valid && k < length; ++k) {
      if ((bytes[i + k] & 0xC0u) != 0x80u) valid = false;
      point = (point << 6) | (bytes[i + k] & 0x3Fu);
    }
    // Shortest forms only, no surrogates, nothing above U+10FFFF.
    if (valid && ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
                  (length == 4 && (point < 0x10000 || point > 0x10FFFF)))) {
      valid = false;
    }
    if (!valid) {
      ++units;  // a byte that starts no valid sequence counts as one unit
      ++i;
      continue;
    }
    units += point >= 0x10000 ? 2 : 1;
    i += length;
  }
  return units;
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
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
using backup_scan::ParentFolder;

namespace {

constexpr int kInfo = 600;

#define QX_SCAN_LOG(text) log_handler(__FUNCTION__, __FILE__, __LINE__, kInfo, "%s", text)

// The text under `key`, when the dictionary holds a text there.
std::optional<std::string> TextAt(const PlistDictionary& dictionary, const char* key) {
  auto found = dictionary.find(key);
  if (found == dictionary.end()) return std::nullopt;
  return qxp::TextValue(found->second);
}

std::optional<std::string> DescriptionAt(const PlistDictionary& dictionary, const char* key) {
  auto found = dictionary.find(key);
  if (found == dictionary.end()) return std::nullopt;
  return qxp::DescriptionText(found->second);
}

void Take(std::optional<std::string> value, std::string& into) {
  if (value) into = std::move(*value);
}

// The text of a libplist string node; "" for any other node or an empty text.
std::string PlistNodeText(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::string();
  char* value = nullptr;
  plist_get_string_val(node, &value);
  std::string text = value != nullptr ? value : "";
  std::free(value);
  return text;
}

// The account named by a WhatsApp preferences dictionary, before any "@" is cut.
std::string AccountFromPreferences(plist_t root) {
  for (const char* key : {"LastOwnJabberID", "OwnJabberID", "OwnPhoneNumber"}) {
    std::string account = PlistNodeText(plist_dict_get_item(root, key));
    if (!account.empty()) return account;
  }
  std::string account;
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
// no other form, so anything else gives no account either way.
bool ReadableByLibplist(const char* bytes, int length) {
  static const char kMagic[] = "bplist00";
  if (length < 8 || std::memcmp(bytes, kMagic, 8) != 0) return false;
  try {
    PlistValue value;
    Plist::readPlist(bytes, length, value);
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
  if (ReadableByLibplist(bytes, length)) plist_from_bin(bytes, static_cast<uint32_t>(length), &root);
  std::free(bytes);
  if (root == nullptr) return std::string();
  std::string account;
  if (plist_get_node_type(root) == PLIST_DICT) account = AccountFromPreferences(root);
  plist_free(root);

  const size_t at = account.find('@');
  if (at != std::string::npos) account.resize(at);
  return account;
}

CITunesDeviceListen::CITunesDeviceListen() : mpUseData(nullptr), mpDeviceCallBack(nullptr) {}

CITunesDeviceListen::~CITunesDeviceListen() {}

int CITunesDeviceListen::StartListen(CDeviceConnectCallBack* callback, void* user) {
  if (callback != nullptr) mpDeviceCallBack = callback;
  if (user != nullptr) mpUseData = user;
  SearchDevceFromBackup();
  return 0;
}

int CITunesDeviceListen::SearchDevceFromBackup() {
  if (mpDeviceCallBack == nullptr) return -1;
  if (!IsNeedCheckWhatsAppData()) EnumerateiTunesBackups();
  EnumerateVantoroBackups();
  return 0;
}

int CITunesDeviceListen::StopListen() { return 0; }

bool CITunesDeviceListen::IsNeedCheckWhatsAppData() {
  return STD_CompareNoCaseA(STD_PATH_GetNameA(STD_OBJC_GetCurrentAppPath()), kFerrolinForWhatsApp) == 0;
}

int CITunesDeviceListen::EnumerateiTunesBackups() {
  if (mpDeviceCallBack == nullptr) return -1;

  std::string root;
  if (IsMajaveOS()) {
    // Not GetDefualtiTunesBackupDir: its text would replace the one the application holds
    // from its last relocation call on this thread.
    root = iTunesBakBackupDir();
  } else {
    const std::string login = qxp::LoginName();
    std::string home;
    if (login.empty() || login == "_atsserver" || login == "_spotlight" || login == "_coreaudiod" ||
        login == "root") {
      home = qxp::HomeFolder();
    } else {
      home = "/Users/" + login;
    }
    root = STD_PATH_CombinedA(home, "Library/Application Support/MobileSync/Backup");
  }

  for (const std::string& name : backup_scan::ListNames(root)) {
    if (backup_scan::Utf16Length(name) < 25) continue;
    std::string folder = root + "/" + name;
    CBaseDevice* record = Getdevice(&folder[0]);
    if (record != nullptr) mpDeviceCallBack->AppleDevCallback(DeviceConnectedEnum, record, mpUseData);
  }
  return 0;
}

CBaseDevice* CITunesDeviceListen::LoadCustomiTunesDevice(const char* folder) {
  return Getdevice(const_cast<char*>(folder));
}

CBaseDevice* CITunesDeviceListen::Getdevice(char* folder) {
  if (folder == nullptr) return nullptr;
  const std::string path = folder;
  if (IsNeedCheckWhatsAppData() && !IsContainWhatsAppData(path)) return nullptr;
  if (CBaseDevice* record = GetiCloudBackupDevice(path)) {
    QX_SCAN_LOG("is vantoro backup");
    return record;
  }
  if (CBaseDevice* record = GetVantoroBackupDevice(path)) {
    QX_SCAN_LOG("is vantoro backup");
    return record;
  }

  std::string name, serial, date, version, productType, identifier;
  bool encrypted = false;
  const std::optional<PlistDictionary> info = qxp::DictionaryWithContentsOfFile(path + "/Info.plist");
  if (info) {
    Take(TextAt(*info, "Device Name"), name);
    Take(TextAt(*info, "Serial Number"), serial);
    Take(DescriptionAt(*info, "Last Backup Date"), date);
    Take(TextAt(*info, "Product Version"), version);
    Take(TextAt(*info, "Product Type"), productType);
    Take(TextAt(*info, "Target Identifier"), identifier);
  }
  const std::optional<PlistDictionary> manifest =
      qxp::DictionaryWithContentsOfFile(path + "/Manifest.plist");
  if (manifest) {
    auto flag = manifest->find("IsEncrypted");
    if (flag != manifest->end()) encrypted = qxp::BoolValue(flag->second).value_or(false);
    if (!info) {
      Take(DescriptionAt(*manifest, "Date"), date);
      auto lockdownEntry = manifest->find("Lockdown");
      const PlistDictionary* lockdown =
          lockdownEntry == manifest->end() ? nullptr : boost::any_cast<PlistDictionary>(&lockdownEntry->second);
      if (lockdown != nullptr) {
        Take(TextAt(*lockdown, "DeviceName"), name);
        Take(TextAt(*lockdown, "SerialNumber"), serial);
        Take(TextAt(*lockdown, "ProductVersion"), version);
        Take(TextAt(*lockdown, "ProductType"), productType);
        Take(TextAt(*lockdown, "UniqueDeviceID"), identifier);
      }
    }
  }
  if (!info && !manifest) return nullptr;
  if (!manifest) encrypted = false;

  CBaseDevice* record = new CBaseDevice(nullptr, iTunesBackupEnum);
  record->SetBackupDateStr(date);
  record->SetBackupSourceKind(eBackupSourceiTunes);
  record->SetDeviceName(name);
  record->SetDevicePath(path);
  record->SetDeviceSerial(serial);
  record->SetIsEncrypted(encrypted);
  record->SetDeviceiOSVersion(version);
  record->SetPhoneModel(productType);
  record->SetDeviceUUID(identifier);
  record->SetWhatsAppAccount(GetWhatsAppAccountiOS(path));
  return record;
}

bool CITunesDeviceListen::IsContainWhatsAppData(const std::string& folder) {
  for (const std::string& relative : g_arrWhatsAppPath) {
    if (STD_PATH_ExistA(Normalised(folder + relative))) return true;
  }
  return false;
}

CBaseDevice* CITunesDeviceListen::GetiCloudBackupDevice(std::string folder) {
  if (!STD_PATH_ExistA(folder + "/iCloudData.db") || !STD_PATH_ExistA(folder + "/backup_config.ini")) {
    return nullptr;
  }
  QX_SCAN_LOG("parse icloud backup...");
  return GetBackupDevice(Normalised(folder + "/backup_config.ini"));
}

CBaseDevice* CITunesDeviceListen::GetVantoroBackupDevice(std::string folder) {
  // The parent of "x/data/" is "x", as of "x/data".
  std::string trimmed = Normalised(folder);
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string parent = ParentFolder(trimmed);
  const bool isData = STD_PATH_ExistA(trimmed + "/Manifest.db") ||
                      STD_PATH_ExistA(trimmed + "/Manifest.mbdb") ||
                      STD_PATH_ExistA(trimmed + "/database/msgstore.db");
  if (!isData || !STD_PATH_ExistA(parent + "/backup_config.ini")) return nullptr;
  QX_SCAN_LOG("parse vantoro backup...");
  return GetBackupDevice(Normalised(parent + "/backup_config.ini"));
}

CBaseDevice* CITunesDeviceListen::GetBackupDevice(std::string path) {
  CIniObj ini;
  if (!backup_scan::LoadExistingIni(ini, path)) return nullptr;
  const std::string section = "backup_info";

  const int platform = ini.getIni_int(section, "backupPlatform", 1);
  CBaseDevice* record = new CBaseDevice(nullptr, static_cast<DeviceModeEnum>(platform));
  record->SetBackupSourceKind(static_cast<eBackupSourceKind>(ini.getIni_int(section, "backupType", -1)));
  const std::optional<std::string> dataPath = backup_scan::ReadDownloadedBackupKeys(ini, *record);
  if (!dataPath) {
    delete record;
    return nullptr;
  }
  record->SetDeviceBrandName(ini.getIni_string(section, "deviceBrandName", ""));
  const std::string account = ini.getIni_string(section, "WhatsAppAccount", "");
  if (!account.empty()) {
    record->SetWhatsAppAccount(account);
  } else if (platform == iTunesBackupEnum) {
    record->SetWhatsAppAccount(GetWhatsAppAccountiOS(*dataPath));
  }
  QX_SCAN_LOG("parse vantoro backup OK!");
  return record;
}
