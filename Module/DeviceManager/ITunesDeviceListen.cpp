// The backup scan's first half: the scanner's start and edition test, the iTunes/Finder listing,
// and one backup folder read into a record (iCloud download, own device backup or iTunes/Finder
// backup).
#include "ITunesDeviceListen.h"

#include <optional>

#include "BackupRelocation.h"
#include "BackupScanInternal.h"
#include "IniObj.h"
#include "log.h"
#include "qxp/files.h"
#include "qxp/process_info.h"
#include "qxp/property_list.h"
#include "qxp/text.h"
#include "std_objc.h"
#include "std_path.h"
#include "std_str.h"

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

}  // namespace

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
  return STD_CompareNoCaseA(STD_PATH_GetNameA(STD_OBJC_GetCurrentAppPath()),
                            kFerrolinForWhatsApp) == 0;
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

  // A root that is missing or cannot be listed has no entries.
  std::vector<qxp::FolderEntry> entries;
  qxp::ListFolder(root, entries);
  for (const qxp::FolderEntry& entry : entries) {
    if (qxp::LenientUtf16Length(entry.name) < 25) continue;
    std::string folder = root + "/" + entry.name;
    CBaseDevice* record = Getdevice(&folder[0]);
    if (record != nullptr)
      mpDeviceCallBack->AppleDevCallback(DeviceConnectedEnum, record, mpUseData);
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
  const std::optional<PlistDictionary> info =
      qxp::DictionaryWithContentsOfFile(path + "/Info.plist");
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
          lockdownEntry == manifest->end()
              ? nullptr
              : boost::any_cast<PlistDictionary>(&lockdownEntry->second);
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
  if (!STD_PATH_ExistA(folder + "/iCloudData.db") ||
      !STD_PATH_ExistA(folder + "/backup_config.ini")) {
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
  record->SetBackupSourceKind(
      static_cast<eBackupSourceKind>(ini.getIni_int(section, "backupType", -1)));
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
