// CDeviceInforData: read-only questions to the device-information database
// "DeviceData.infor" beside the executable: is a USB vendor/product pair an Android phone,
// which model name the database gives it, which manufacturer owns a vendor id.
#pragma once

#include <string>

class IBaseDevice;
struct sqlite3;

class CDeviceInforData {
 public:
  // The process-wide instance, opened on the first call; safe against concurrent first
  // calls. It is never destroyed, so its connection stays usable while the process exits.
  static CDeviceInforData* GetInstance();

  // Opens the database beside the executable.
  CDeviceInforData();
  // Opens the database at `dbPath` instead.
  explicit CDeviceInforData(const std::string& dbPath);
  ~CDeviceInforData();
  CDeviceInforData(const CDeviceInforData&) = delete;
  CDeviceInforData& operator=(const CDeviceInforData&) = delete;

  // Opens "DeviceData.infor" in the executable's folder; when there is none, the one
  // installed with the library (<prefix>/share/qxdriver), and when that is missing too, an
  // empty database is created beside the executable. On failure writes "open DeviceData fail" to
  // standard output; every later query then answers as if no row matched.
  void OpenDB();

  // Identifiers are four lower-case hexadecimal digits ("18d1"); they are compared with the
  // database's texts exactly. An empty `pid` matches any product of the vendor.
  // True when t_deviceinfo lists the pair as an Android phone (osplatform 1).
  bool CheckDeviceIsAndroidDevice(std::string vid, std::string pid);
  // Gives the first matching row's alias, or else its model, to device->SetPhoneModel when
  // not empty; a null device is left alone.
  void SelectAndroidDeviceManuAndModle(std::string vid, std::string pid, IBaseDevice* device);
  // SelectAndroidDeviceManuAndModle for a non-null device.
  void GetAndroidDeviceData(std::string vid, std::string pid, IBaseDevice* device);
  // The vendor's manufacturer from t_devicebaseinfo; "" when unknown or `vid` is empty.
  std::string GetManufactor(std::string vid);
  // Do nothing.
  void SelectAndroidDeviceDriverUrl(std::string vid, std::string pid, IBaseDevice* device);
  void SelectAndroidDeviceInstallDriverName(IBaseDevice* device);

 private:
  void OpenPath(const std::string& path);

  sqlite3* mpDB;
};
