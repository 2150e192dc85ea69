// The backup scan: iTunes/Finder backups in the user's MobileSync folder, and the products'
// own backups found through their settings files. One scan runs synchronously on the
// caller's thread and reports every backup found as a new record that the receiver owns.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "BaseDevice.h"
#include "IBaseDevice.h"

// Product names, and the executable name of the WhatsApp edition.
extern const std::string kTarvo;                // "Tarvo"
extern const std::string kFerrolin;             // "Ferrolin"
extern const std::string kFerrolinForWhatsApp;  // "Ferrolin for WhatsApp"
// Paths relative to a backup folder (each beginning with "/") whose presence marks WhatsApp
// data, in the order they are tried.
extern const std::vector<std::string> g_arrWhatsAppPath;
// Paths relative to an iOS backup folder of WhatsApp's preferences files, in the order they
// are tried: each file id inside its two-digit subfolder, then directly in the folder.
extern const std::vector<std::string> g_arrWhatsAppAccountPath;
// The products whose settings files name the own backups' roots.
extern const std::vector<std::string> s_str_Ferrolin_Array;

class CITunesDeviceListen {
 public:
  CITunesDeviceListen();
  ~CITunesDeviceListen();

  // Stores the non-null arguments (a null one keeps the field's earlier value), runs one
  // whole scan and returns 0.
  int StartListen(CDeviceConnectCallBack* callback, void* user);
  // -1 without a callback; else the iTunes/Finder listing (not in the WhatsApp edition),
  // then the own-backup scan, and 0.
  int SearchDevceFromBackup();
  // Does nothing; 0.
  int StopListen();
  // True when the executable's file name is "Ferrolin for WhatsApp", ignoring ASCII case.
  bool IsNeedCheckWhatsAppData();
  // Reports every backup in the iTunes/Finder backup folder whose name has at least 25
  // UTF-16 units; the callback's result is not looked at. -1 without a callback, else 0.
  int EnumerateiTunesBackups();
  // The record of one backup folder: a downloaded iCloud backup, a product's own device
  // backup or an iTunes/Finder backup, tried in this order; null when it is none of them
  // (or, in the WhatsApp edition, holds no WhatsApp data). The caller owns the record.
  CBaseDevice* Getdevice(char* folder);
  CBaseDevice* LoadCustomiTunesDevice(const char* folder);
  // True when one of the paths of g_arrWhatsAppPath exists in the folder.
  bool IsContainWhatsAppData(const std::string& folder);
  // The folder's "backup_config.ini" read by GetBackupDevice when the folder also holds
  // "iCloudData.db"; else null.
  CBaseDevice* GetiCloudBackupDevice(std::string folder);
  // The parent folder's "backup_config.ini" read by GetBackupDevice when the folder holds
  // "Manifest.db", "Manifest.mbdb" or "database/msgstore.db"; else null.
  CBaseDevice* GetVantoroBackupDevice(std::string folder);
  // The short reader of a backup_config.ini: the raw "backupType" as the kind. Null when the
  // file is missing or cannot be loaded, or its "backupPath" names nothing that exists.
  CBaseDevice* GetBackupDevice(std::string path);

  // The own-backup scan: reads the products' settings files, walks the roots they name and
  // reports the record of every valid backup_config.ini found, in ascending order of its
  // lower-cased path. Ends early after a report when the callback returned -1 or the first
  // byte behind the user data is not zero. Always 0.
  int EnumerateVantoroBackups();
  // Adds the roots named by the settings files of the running product (and, for the
  // product family, of all five products). True when at least one file was parsed.
  bool GetBackupPathFromXML(std::set<std::string>& roots);
  // Adds the text of the first child element of every "BackupPath" element under the
  // document's root, normalised. True when the file parsed and has a root element.
  bool ParseXMLSetting(std::string& path, std::set<std::string>& roots);
  // Walks `folder` to the depth limit (2, or 3 below a folder named like
  // "Vantoro_iCloud_Backup" in any case) and adds the normalised, lower-cased path of every
  // backup_config.ini found; a folder that holds one is not walked further. Symbolic links
  // are not followed. True when the folder was a backup folder or could be listed.
  bool EnumerateBackupImp(std::string folder, std::set<std::string>& found, int depth);
  // True when "backup_config.ini" exists in the folder.
  bool IsValidBackupFolder(std::string folder);
  // The full reader of a backup_config.ini (the path as found, not lower-cased): null when
  // nothing exists there, it cannot be loaded, "isValid" is 0 or absent, or its "backupPath"
  // does not lie directly in the ini file's folder.
  CBaseDevice* GetDeiveInfoFromIni(std::string& path);
  // A downloaded iCloud backup's ini: kind 64, date from "downloadTimeStr". Null when the
  // file is missing or cannot be loaded, or "backupPath" names nothing that exists.
  CBaseDevice* GetIcloudDevice(std::string path);
  // "YYYY-MM-DD HH:MM" from a date text such as "2019-05-21T08:12:34Z" or "20190521081234":
  // a new zero-filled block of 20 bytes from malloc (released with free); null for null.
  char* FromatDateString(char* text);

  void* mpUseData;                           // the stop flag's address; passed with every report
  CDeviceConnectCallBack* mpDeviceCallBack;  // receiver of the reports
};
