// Helpers shared by the two halves of the backup scan (ITunesDeviceListen.cpp and
// VantoroBackupScan.cpp), defined in BackupScanShared.cpp and, for the settings files' nesting,
// TinyXmlNesting.cpp; not part of the library's interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

class CBaseDevice;
class CIniObj;

// The WhatsApp account named by an iOS backup's preferences file; "" when there is none.
std::string GetWhatsAppAccountiOS(const std::string& folder);

namespace backup_scan {

// The path normalised (STD_PATH_FormatA).
std::string Normalised(std::string path);
// The normalised path's text before its last '/'; "" when it holds none.
std::string ParentFolder(const std::string& path);

// The deepest element nesting that TinyXML reaches when it parses `text` (as far as TinyXML
// reads: `text` holds no zero byte), counted the way TinyXML parses; limit + 1 as soon as it
// goes beyond `limit`. Linear in the text's length; memory bounded by `limit`.
int TinyXmlNesting(const std::string& text, int limit);

// Loads an ini file that exists (loading would create a missing one); false when nothing
// exists at the path or it cannot be loaded.
bool LoadExistingIni(CIniObj& ini, const std::string& path);
// The keys of section "backup_info" that the readers of downloaded backups share, in this
// order: "downloadTimeStr", "deviceName", "backupPath" (normalised), "serialNumber",
// "iOSVersion", "deviceID". nullopt, after the first two, when nothing exists at the
// data folder; else the data folder.
std::optional<std::string> ReadDownloadedBackupKeys(CIniObj& ini, CBaseDevice& record);

}  // namespace backup_scan
