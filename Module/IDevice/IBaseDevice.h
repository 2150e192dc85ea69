// The device record as the application and the sibling modules see it, the enumerations that
// travel with records and results, and the callback interface through which records travel.
//
// The layout of IBaseDevice and CDeviceConnectCallBack is shared with code built outside
// this library: the operations are declared in their fixed slot order and must stay so.
#pragma once

#include <cstdint>
#include <string>

// Kind of a record. Values 3 and 4 have no name but can occur (own backups may say so).
enum DeviceModeEnum : int {
  iOSDeviceEnum = 0,      // iOS device attached over USB; the handle is its device object
  iTunesBackupEnum = 1,   // iOS backup folder
  AndroidDeviceEnum = 2,  // Android phone attached over USB; no handle, known by serial
  AndroidBackupEnum = 5,  // Android backup
};

// Where a backup came from: a bit set, and the key of a record's protocol backup map.
// Other values occur too (own backups carry the number written in their description).
enum eBackupSourceKind : int {
  eBackupSourceiTunes = 0,
  eBackupSourceKind4 = 4,
  eBackupSourceProtocolApp = 16,
  eBackupSourceiCloud = 64,
  eBackupSourceKind128 = 128,
  eBackupSourceAll = -1,
};

// The event argument of CDeviceConnectCallBack::AppleDevCallback.
enum DeviceConnectEnum : int {
  DeviceDisconnectedEnum = 0,
  DeviceConnectedEnum = 1,
};

// Results of the manager's operations.
enum DeviceResultEnum : int {
  DeviceOKEnum = 0,
  DeviceDuplicateEnum = 1,   // a listed record already has the same device handle
  DeviceNullEnum = -1,       // null record or callback; no manager
  DeviceNoHandleEnum = -2,   // the record has no device handle
  DeviceInvalidEnum = -3,    // the device is not usable
  DeviceUntrustedEnum = -4,  // the device does not trust this computer
};

// One device or backup. 46 operations in slot order, then the virtual destructor; records
// are destroyed through it. Setters that return int return 0.
class IBaseDevice {
 public:
  virtual DeviceModeEnum GetDeviceModel() = 0;                            // 0
  virtual int SetDeviceName(const std::string& name) = 0;                 // 1
  virtual std::string GetDeviceName() = 0;                                // 2
  virtual int SetDeviceNameW(const std::wstring& name) = 0;               // 3
  virtual std::wstring GetDeviceNameW() = 0;                              // 4
  virtual int SetBuildVersion(const std::string& version) = 0;            // 5
  virtual std::string GetBuildVersion() = 0;                              // 6
  virtual int SetProductName(const std::string& name) = 0;                // 7
  virtual std::string GetProductName() = 0;                               // 8
  virtual int SetProtocolVersion(const std::string& version) = 0;         // 9
  virtual std::string GetProtocolVersion() = 0;                           // 10
  virtual int SetUniqueChipID(const uint64_t& id) = 0;                    // 11
  virtual uint64_t GetUniqueChipID() = 0;                                 // 12
  virtual int SetDeviceSerial(const std::string& serial) = 0;             // 13
  virtual std::string GetDeviceSerial() = 0;                              // 14
  virtual int SetDevicePath(const std::string& path) = 0;                 // 15
  virtual std::string GetDevicePath() = 0;                                // 16: normalised
  virtual int SetBackupDate(uint64_t date) = 0;                           // 17
  virtual int SetBackupDateStr(const std::string& date) = 0;              // 18
  virtual std::string GetDeviceBackupDate() = 0;                          // 19: the date text
  virtual int SetDeviceiOSVersion(const std::string& version) = 0;        // 20
  virtual std::string GetiOSVersion() = 0;                                // 21
  virtual int GetiOSVer() = 0;                                            // 22: major version
  virtual bool GetIsEncrypted() = 0;                                      // 23
  virtual int SetPhoneModel(const std::string& model) = 0;                // 24
  virtual std::string GetDevicePhoneModel() = 0;                          // 25
  virtual void SetDeviceUUID(const std::string& uuid) = 0;                // 26
  virtual std::string GetDeviceUUID() = 0;                                // 27
  virtual void SetBackupAllFileSize(int64_t size) = 0;                    // 28
  virtual int64_t GetBackupAllFileSize() = 0;                             // 29
  virtual void* GetDeviceHandle() = 0;                                    // 30
  virtual int SetisDeviceConnected(bool connected) = 0;                   // 31
  virtual bool GetisDeviceConnected() = 0;                                // 32
  virtual void SetBackupSourceKind(eBackupSourceKind kind) = 0;           // 33
  virtual eBackupSourceKind GetBackupSourceKind() = 0;                    // 34
  virtual std::string GetIOS9CachePath() = 0;                             // 35
  virtual void SetIOS9CachePath(std::string path) = 0;                    // 36
  virtual int GetProtocolBackupCount() = 0;                               // 37
  virtual std::string GetProtocolBackupPath(eBackupSourceKind kind) = 0;  // 38
  virtual void SetProtocolBackupPath(eBackupSourceKind kind, std::string path) = 0;  // 39
  virtual int SetDeviceBrandName(const std::string& brand) = 0;                      // 40
  virtual std::string GetDeviceBrandName() = 0;                                      // 41
  virtual int SetWhatsAppAccount(const std::string& account) = 0;                    // 42
  virtual std::string GetWhatsAppAccount() = 0;                                      // 43
  virtual int SetWhatsAppVersion(std::string version) = 0;                           // 44
  virtual std::string GetWhatsAppVersion() = 0;                                      // 45
  virtual ~IBaseDevice() = default;                                                  // 46 and 47
};

// Receiver of device events, implemented by the application and by the manager's wrappers.
// `event` is a DeviceConnectEnum value; `user` is the user data given when the reporting side
// was started. The result is ignored except by the backup scan, where -1 asks it to stop.
// Not destroyed through this interface: it has no virtual destructor.
class CDeviceConnectCallBack {
 public:
  virtual int AppleDevCallback(int event, IBaseDevice* record, void* user) = 0;

 protected:
  ~CDeviceConnectCallBack() = default;
};
