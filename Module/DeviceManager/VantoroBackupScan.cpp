// The backup scan's second half: the products' own backups, found under the roots that the
// products' settings files name, each described by a backup_config.ini beside its data folder.
#include <tinyxml.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "BackupScanInternal.h"
#include "ITunesDeviceListen.h"
#include "IniObj.h"
#include "log.h"
#include "qxp/files.h"
#include "qxp/process_info.h"
#include "qxp/property_list.h"
#include "std_file.h"
#include "std_objc.h"
#include "std_path.h"
#include "std_str.h"

using backup_scan::Normalised;
using backup_scan::ParentFolder;

namespace {

constexpr int kInfo = 600;
const char kBackupConfig[] = "backup_config.ini";
const char kSection[] = "backup_info";
// Lower-cased form of the folder name below which the walk goes one level deeper.
const char kICloudMarker[] = "vantoro_icloud_backup";
// Nesting deeper than this is refused before TinyXML, whose parser recurses per level.
constexpr int kMaxSettingsDepth = 256;

std::string Lowered(std::string text) {
  STD_ToLower(text);
  return text;
}

// The walk below `folder`: `add` receives the path of every backup_config.ini found.
bool Walk(CITunesDeviceListen& scanner, std::string folder, int depth,
          const std::function<void(const std::string&)>& add) {
  STD_PATH_FormatA(folder);
  const int limit = Lowered(folder).find(kICloudMarker) != std::string::npos ? 3 : 2;
  if (depth > limit) return false;
  if (scanner.IsValidBackupFolder(folder)) {
    add(Normalised(folder + "/" + kBackupConfig));
    return true;
  }
  std::vector<qxp::FolderEntry> entries;
  if (qxp::ListFolder(folder, entries) == qxp::FolderListing::kNotOpened) return false;
  // Links are not followed: a link to a folder is no folder here.
  for (const qxp::FolderEntry& entry : entries) {
    if (entry.isFolder) Walk(scanner, folder + "/" + entry.name, depth + 1, add);
  }
  return true;
}

// The kind of an own backup from its description, type number and protocol count.
eBackupSourceKind DeriveKind(const std::string& description, int type, int protocolAppNum) {
  if (description == "backup_icloud") return eBackupSourceiCloud;
  if (protocolAppNum != -1000) return static_cast<eBackupSourceKind>(type);
  if (type == 1) return eBackupSourceAll;
  const uint32_t shift = (static_cast<uint32_t>(type) - 1u) & 31u;
  return static_cast<eBackupSourceKind>(static_cast<int32_t>(uint32_t(1) << shift));
}

// True when a name read from a file would lead out of the folder it is joined to.
bool LeavesFolder(const std::string& name) {
  std::vector<std::string> parts;
  STD_SplitA(Normalised(name), "/", parts);
  for (const std::string& part : parts) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace

int CITunesDeviceListen::EnumerateVantoroBackups() {
  if (mpDeviceCallBack == nullptr) return 0;
  std::set<std::string> roots;
  GetBackupPathFromXML(roots);

  // Keyed by the lower-cased path, as the same backup may be reached through several roots
  // in different letter case; each is read through the path as it was found.
  std::map<std::string, std::string> found;
  for (const std::string& root : roots) {
    if (!STD_PATH_ExistA(root)) continue;
    Walk(*this, root, 0, [&](const std::string& ini) { found.emplace(Lowered(ini), ini); });
  }

  for (const auto& entry : found) {
    std::string path = entry.second;
    CBaseDevice* record = GetDeiveInfoFromIni(path);
    if (record == nullptr) continue;
    if (IsNeedCheckWhatsAppData()) {
      const eBackupSourceKind kind = record->GetBackupSourceKind();
      if (kind != eBackupSourceKind4 && kind != eBackupSourceKind128) {
        delete record;
        continue;
      }
    }
    const int answer = mpDeviceCallBack->AppleDevCallback(DeviceConnectedEnum, record, mpUseData);
    if (answer == -1 || (mpUseData != nullptr && *static_cast<const char*>(mpUseData) != 0)) {
      log_handler(__FUNCTION__, __FILE__, __LINE__, kInfo, "%s",
                  "[EnumerateiTunesBackups]: Enum Cancle.");
      break;
    }
  }
  return 0;
}

bool CITunesDeviceListen::GetBackupPathFromXML(std::set<std::string>& roots) {
  const std::string exeName = STD_PATH_GetNameA(STD_OBJC_GetCurrentAppPath());
  const std::string home = qxp::HomeFolder();
  if (home.empty()) return false;
  auto settingsFile = [&](const std::string& product) {
    return Normalised(home + "/Library/vantoroSet/" + product + "/setting.xml");
  };
  std::set<std::string> files;
  files.insert(settingsFile(exeName));
  if (exeName.find(kFerrolin) != std::string::npos || exeName.find(kTarvo) != std::string::npos) {
    for (const std::string& product : s_str_Ferrolin_Array) files.insert(settingsFile(product));
    log_handler(__FUNCTION__, __FILE__, __LINE__, kInfo, "%s", "Find Path Setting");
  }
  bool parsed = false;
  for (const std::string& file : files) {
    if (!STD_PATH_ExistA(file)) continue;
    std::string path = file;
    if (ParseXMLSetting(path, roots)) parsed = true;
  }
  return parsed;
}

bool CITunesDeviceListen::ParseXMLSetting(std::string& path, std::set<std::string>& roots) {
  int length = 0;
  char* bytes = static_cast<char*>(STD_FILE_ReadBufA(path, &length));
  if (bytes == nullptr) return false;
  // TinyXML stops at the first zero byte, except that a UTF-8 lead byte just before it makes
  // it step over it (up to three bytes on) and read on: the text ends at the first zero byte,
  // and zero bytes stand behind it as far as such a step reaches.
  std::string text(bytes, strnlen(bytes, static_cast<size_t>(length)));
  std::free(bytes);
  if (backup_scan::TinyXmlNesting(text, kMaxSettingsDepth) > kMaxSettingsDepth) return false;
  text.append(4, '\0');
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  if (document.Error()) return false;

  TiXmlElement* root = document.FirstChildElement();
  if (root == nullptr) return false;
  for (TiXmlNode* child = root->FirstChild(); child != nullptr; child = child->NextSibling()) {
    TiXmlElement* element = child->ToElement();
    if (element == nullptr || std::strcmp(element->Value(), "BackupPath") != 0) continue;
    TiXmlNode* first = element->FirstChild();
    TiXmlElement* named = first != nullptr ? first->ToElement() : nullptr;
    if (named == nullptr) continue;
    const char* text = named->GetText();
    if (text == nullptr || text[0] == '\0') continue;
    roots.insert(Normalised(text));
  }
  return true;
}

bool CITunesDeviceListen::EnumerateBackupImp(std::string folder, std::set<std::string>& found,
                                             int depth) {
  return Walk(*this, std::move(folder), depth,
              [&](const std::string& ini) { found.insert(Lowered(ini)); });
}

bool CITunesDeviceListen::IsValidBackupFolder(std::string folder) {
  return STD_PATH_ExistA(Normalised(folder + "/" + kBackupConfig));
}

CBaseDevice* CITunesDeviceListen::GetDeiveInfoFromIni(std::string& path) {
  CIniObj ini;
  if (!backup_scan::LoadExistingIni(ini, path)) return nullptr;
  if (ini.getIni_int(kSection, "isValid", 0) == 0) return nullptr;

  const std::string dataPath = ini.getIni_string(kSection, "backupPath", "");
  const std::string dataName = STD_PATH_GetNameA(dataPath);
  // The data folder lies directly in the ini file's folder ("." or ".." would name another).
  if (STD_CompareNoCaseA(ParentFolder(dataPath), ParentFolder(path)) != 0 || dataName == "." ||
      dataName == "..") {
    log_handler(__FUNCTION__, __FILE__, __LINE__, kInfo, "%s", "invalid backup");
    return nullptr;
  }

  const int platform = ini.getIni_int(kSection, "backupPlatform", 1);
  CBaseDevice* record = new CBaseDevice(nullptr, static_cast<DeviceModeEnum>(platform));
  record->SetBackupDateStr(ini.getIni_string(kSection, "backupTimeStr", ""));
  record->SetDeviceName(ini.getIni_string(kSection, "deviceName", ""));
  record->SetDevicePath(dataPath);
  record->SetDeviceSerial(ini.getIni_string(kSection, "serialNumber", ""));
  record->SetDeviceiOSVersion(ini.getIni_string(kSection, "iOSVersion", ""));
  record->SetPhoneModel(ini.getIni_string(kSection, "productType", ""));
  record->SetDeviceUUID(ini.getIni_string(kSection, "deviceID", ""));
  // 64 bits: backups reach sizes beyond the range of int.
  const std::string size = ini.getIni_string(kSection, "fileSize", "");
  record->SetBackupAllFileSize(size.empty() ? 0 : std::strtoll(size.c_str(), nullptr, 0));
  record->SetIOS9CachePath(ini.getIni_string(kSection, "hashCache", ""));
  record->SetWhatsAppVersion(ini.getIni_string(kSection, "fwhatsappversion", ""));
  record->SetBackupSourceKind(DeriveKind(ini.getIni_string(kSection, "backupTypeDesc", ""),
                                         ini.getIni_int(kSection, "backupType", 0),
                                         ini.getIni_int(kSection, "protocolAppNum", -1000)));

  const std::string protocolName = ini.getIni_string(
      STD_FormatA("protocolApp_%d", static_cast<int>(eBackupSourceProtocolApp)), "name", "");
  if (!protocolName.empty() && !LeavesFolder(protocolName)) {
    const std::string protocolPath = Normalised(dataPath + "/" + protocolName);
    if (STD_PATH_ExistA(protocolPath))
      record->SetProtocolBackupPath(eBackupSourceProtocolApp, protocolPath);
  }

  bool encrypted = false;
  if (auto manifest = qxp::DictionaryWithContentsOfFile(Normalised(dataPath + "/Manifest.plist"))) {
    auto flag = manifest->find("IsEncrypted");
    if (flag != manifest->end()) encrypted = qxp::BoolValue(flag->second).value_or(false);
  }
  record->SetIsEncrypted(encrypted);
  record->SetDeviceBrandName(ini.getIni_string(kSection, "deviceBrandName", ""));

  const std::string account = ini.getIni_string(kSection, "WhatsAppAccount", "");
  if (!account.empty()) {
    record->SetWhatsAppAccount(account);
  } else if (platform == iTunesBackupEnum) {
    record->SetWhatsAppAccount(GetWhatsAppAccountiOS(dataPath));
  }
  return record;
}

CBaseDevice* CITunesDeviceListen::GetIcloudDevice(std::string path) {
  CIniObj ini;
  if (!backup_scan::LoadExistingIni(ini, path)) return nullptr;
  CBaseDevice* record = new CBaseDevice(nullptr, iTunesBackupEnum);
  record->SetBackupSourceKind(eBackupSourceiCloud);
  if (!backup_scan::ReadDownloadedBackupKeys(ini, *record)) {
    delete record;
    return nullptr;
  }
  return record;
}

char* CITunesDeviceListen::FromatDateString(char* text) {
  if (text == nullptr) return nullptr;
  // Year, month, day, hour and minute, each copied where the count of non-separators
  // reaches its start.
  struct Part {
    int start;
    size_t width;
    char value[5];
  } parts[] = {{0, 4, {}}, {4, 2, {}}, {6, 2, {}}, {8, 2, {}}, {10, 2, {}}};
  int counter = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == ' ' || c == '-' || c == ':' || c == 'T' || c == 'Z') continue;
    for (Part& part : parts) {
      if (part.start == counter) std::strncpy(part.value, p, part.width);  // stops at the end
    }
    ++counter;
  }
  char* result = static_cast<char*>(std::calloc(20, 1));
  if (result == nullptr) return nullptr;
  std::snprintf(result, 20, "%s-%s-%s %s:%s", parts[0].value, parts[1].value, parts[2].value,
                parts[3].value, parts[4].value);
  return result;
}
