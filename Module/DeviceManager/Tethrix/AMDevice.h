// AMDevice: one attached iOS device. Wraps the framework's device handle, keeps the device's
// name, unique identifier and system version read once at creation, and offers the primitives
// of all device work: connection, sessions (with one retry), service start and lockdown
// values, plus the usability and trust checks. Keeps the text of its last failure.
//
// Shared as std::shared_ptr; the Tethrix singleton keeps every device object it made for the
// life of the process, so a raw pointer to one (the handle of a device record) stays valid.
// No lock: the object is made on the thread that carries device notifications and used on
// the caller's thread; two threads using one object at once must coordinate outside it. The
// one exception is the handle, which the notification thread drops when the device leaves
// while the application may be checking the device: it is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plistCpp/PlistValue.hpp"
#include "qxp/mobile_device.h"
#include "qxp/notification_center.h"

class AMApplication;
class AMTarget;
class AFCMediaDirectory;
class AFCCrashLogDirectory;
class AFCRootDirectory;
class AFCApplicationDirectory;
class AMInstallationProxy;
class AMNotificationProxy;
class AMMobileRestartDevice;
class AMSpringboardServices;
class AMSyslogRelay;
class AMFileRelay;
class AMMobileSync;

class AMDevice {
 public:
  // A new device object for the handle (connects, reads the identity, disconnects). Creation
  // goes on when the device does not answer; the identity texts are then nil. Null only when
  // no object can be made ("Failed to create AMDevice: %s" on the console log).
  static std::shared_ptr<AMDevice> deviceFrom(qxp::AMDeviceRef device);

  // Stops an open session and an open connection (when a handle is left).
  virtual ~AMDevice();
  AMDevice(const AMDevice&) = delete;
  AMDevice& operator=(const AMDevice&) = delete;

  // ---- Identity ----
  bool isDevice(qxp::AMDeviceRef device) const {
    qxp::AMDeviceRef own = mDevice.load();
    return own != nullptr && own == device;
  }
  // Drops the handle (the device left): from then on connection, session, service and value
  // operations give false, 0 or nullopt without calling the framework.
  void forgetDevice() { mDevice.store(nullptr); }
  qxp::AMDeviceRef deviceHandle() const { return mDevice.load(); }
  const std::optional<std::string>& deviceName() const { return mDeviceName; }
  const std::optional<std::string>& udid() const { return mUdid; }
  const std::optional<std::string>& productVer() const { return mProductVer; }
  // Fills each nil identity text (unique identifier, then version, then name) from a newer
  // object of the same device; an empty text counts as a value and is kept.
  void completeIdentityFrom(const AMDevice& newer);
  // Asked anew at every call; nullopt when the device gives no text.
  std::optional<std::string> productType();
  std::optional<std::string> deviceClass();
  std::optional<std::string> serialNumber();
  std::optional<std::string> activationState();
  // "AMDevice('name')", "(null)" for a nil name.
  std::string description() const;

  // ---- Last error ----
  const std::optional<std::string>& lasterror() const { return mLasterror; }
  // Replaces the text and writes it to the console log verbatim.
  void setLastError(const std::string& text);
  void clearLastError() { mLasterror.reset(); }
  // 0 clears the last error and gives true; any other status sets "<label> failed: <hex>".
  bool checkStatus(qxp::MDStatus status, const char* label);

  // ---- Connection and session ----
  bool deviceConnect();
  bool deviceDisconnect();
  // Retries once (stop, disconnect, connect on the handle, then start again).
  bool startSession();
  bool stopSession();
  bool isConnected() const { return mConnected; }
  bool isInSession() const { return mInsession; }

  // Starts the named service; the caller must have the device connected and in a session.
  // The socket (0 on failure) then belongs to the caller.
  int32_t _startService(const char* name);

  // ---- Lockdown values ----
  // A nil domain reads the default domain, a nil key the whole domain as one dictionary.
  // Connects when not connected (and disconnects again), uses an open session or starts one,
  // and always stops the session afterwards. The value may be of any type: check it.
  std::optional<PlistValue> deviceValueForKey(const std::optional<std::string>& key,
                                              const std::optional<std::string>& domain);
  std::optional<PlistValue> deviceValueForKey(const std::string& key) {
    return deviceValueForKey(key, std::nullopt);
  }
  std::optional<PlistValue> allDeviceValuesForDomain(const std::string& domain) {
    return deviceValueForKey(std::nullopt, domain);
  }

  // Attribute names for application lookups; nil unless set. Thread-safe.
  std::optional<std::vector<std::string>> applicationAttributes() const;
  void setApplicationAttributes(std::optional<std::vector<std::string>> attributes);

  // ---- Installed applications ----
  // {"ReturnAttributes": names}: applicationAttributes when set, else the default list.
  PlistDictionary defaultReturnAttributes() const;
  // The applications of type "User", looked up inside a connection and a session of their
  // own; nullopt when the connection, the session or the lookup fails (the last error then
  // names that failure, also after the device was closed again).
  std::optional<std::vector<std::shared_ptr<AMApplication>>> installedApplications();
  // The application of that bundle id, whatever its type; null when it is not installed or
  // the lookup fails (as above).
  std::shared_ptr<AMApplication> installedApplicationWithId(const std::string& bundleId);

  // The application is ending: stops an open session, then an open connection.
  void applicationWillTerminate(const qxp::Notification& notification);

  // ---- Service clients ----
  // Each connects, starts a session, makes and initialises its client (which starts its
  // service), stops the session and disconnects. Null when the connection, the session or the
  // client's initialiser fails. The caller owns the client; its socket outlives the session.
  std::unique_ptr<AFCMediaDirectory> newAFCMediaDirectory();        // "com.apple.afc"
  std::unique_ptr<AFCCrashLogDirectory> newAFCCrashLogDirectory();  // crash reports
  std::unique_ptr<AFCRootDirectory> newAFCRootDirectory();          // "com.apple.afc2"
  std::unique_ptr<AFCApplicationDirectory> newAFCApplicationDirectory(
      const std::string& bundleId);  // house arrest
  // The delegate (not owned) is given to the proxy before the session is stopped.
  std::unique_ptr<AMInstallationProxy> newAMInstallationProxyWithDelegate(AMTarget* delegate);
  std::unique_ptr<AMNotificationProxy> newAMNotificationProxy();
  std::unique_ptr<AMMobileRestartDevice> newAMMobileRestart();
  std::unique_ptr<AMSpringboardServices> newAMSpringboardServices();
  // The listener (not owned) receives `message` with each log record.
  std::unique_ptr<AMSyslogRelay> newAMSyslogRelay(AMTarget* listener, const std::string& message);
  std::unique_ptr<AMFileRelay> newAMFileRelay();
  std::unique_ptr<AMMobileSync> newAMMobileSync();

  // The pattern of the factories above: `init(client)` initialises a default-made client on
  // this device, connected and in a session, and answers whether it succeeded.
  template <class Service, class Init>
  std::unique_ptr<Service> newService(Init init) {
    if (!deviceConnect()) return nullptr;
    if (!startSession()) {
      deviceDisconnect();
      return nullptr;
    }
    std::unique_ptr<Service> service(new Service);
    bool made = init(*service);
    stopSession();
    deviceDisconnect();
    if (!made) return nullptr;
    return service;
  }

  // ---- Checks (each opens what it needs and closes it before it returns) ----
  // True when the file service starts, or its start answers 0xe800001a.
  bool checkDeviceInvalid();
  // True only when the file service starts.
  bool openDeviceAfc();
  // 1: the passcode or the trust answer is needed; 0: not needed; -1: cannot tell.
  int8_t needInputPassword();
  // True when the device is paired (pairing first when it is not) and the pairing is valid.
  bool checkDeviceTrust();
  // True when the device encrypts its backups ("WillEncrypt" reads as the number 1).
  bool checkDeviceBackupEncry();
  // 1: Find My on; 0: off; -1: cannot tell. Calls the framework directly and leaves the
  // object's flags and last error as they were.
  int8_t findMyiPhoneIsOpen();

 protected:
  AMDevice() = default;
  // Stores the handle, connects (a failure's text goes to *orBust and to the console log),
  // reads the identity and disconnects. Always succeeds.
  bool initWithDevice(qxp::AMDeviceRef device, std::optional<std::string>* orBust);

 private:
  // Starts and closes "com.apple.afc" on a connected device in a session; the status.
  qxp::MDStatus probeFileService();
  bool checkFileService(bool pendingCounts);
  // Connects, starts a session, looks the applications up and closes both again; false when
  // one of the steps fails, with the first failure's text left as the last error.
  bool lookupApplications(PlistDictionary* result);

  std::atomic<qxp::AMDeviceRef> mDevice{nullptr};
  std::optional<std::string> mLasterror;
  std::optional<std::string> mDeviceName;
  std::optional<std::string> mUdid;
  std::optional<std::string> mProductVer;
  mutable std::mutex mAttributesMutex;
  std::optional<std::vector<std::string>> mApplAttributes;
  bool mConnected = false;
  bool mInsession = false;
};
