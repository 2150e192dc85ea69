// The device manager: the process-wide list of attached devices, the routing of device events
// from the listeners to the application, and the manager interface the application holds.
#pragma once

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IBaseDevice.h"
#include "IDevice.h"

class CCallBack;  // the application's; only passed on to InstallAndriodDriver
class CDeviceManagerConnectCallBack;
class CiTunesDeviceManagerConnectCallBack;
class CITunesDeviceListen;
class CAndroidDeviceListen;

// What the application holds. Nine operations in slot order; no destructor slot.
class IDeviceManager {
 public:
  virtual int StartListen(CDeviceConnectCallBack* callback, void* user) = 0;       // 0
  virtual int StopListen() = 0;                                                    // 1
  virtual int Eject(IDevice* device) = 0;                                          // 2
  virtual int IsValidDevice(IDevice* device) = 0;                                  // 3
  virtual int IsValidBaseDevice(IBaseDevice* record) = 0;                          // 4
  virtual int IsTrustBaseDevice(IBaseDevice* record) = 0;                          // 5
  virtual int LoadiTunesDevice(CDeviceConnectCallBack* callback, void* user) = 0;  // 6
  virtual IBaseDevice* LoadCustomiTunesDevice(std::string folder) = 0;             // 7
  virtual void InstallAndriodDriver(CCallBack* callback) = 0;                      // 8

 protected:
  ~IDeviceManager() = default;
};

// Set to true by the first CreateDeviceManager; no lock (the first call comes from one thread).
extern bool isInitLog;

class CDeviceManager : public IDeviceManager {
 public:
  // The one instance, made on first use (which logs the system's version once). No lock: the
  // first call comes from one thread before any other.
  static CDeviceManager* GetInstance();
  static CDeviceManager* sDeviceMgrSelf;

  CDeviceManager();
  // Never called by the library: destroys the mutex and the list's storage, not the records.
  ~CDeviceManager();
  CDeviceManager(const CDeviceManager&) = delete;
  CDeviceManager& operator=(const CDeviceManager&) = delete;

  int StartListen(CDeviceConnectCallBack* callback, void* user) override;
  int StopListen() override;
  int Eject(IDevice* device) override;
  int IsValidDevice(IDevice* device) override;
  int IsValidBaseDevice(IBaseDevice* record) override;
  int IsTrustBaseDevice(IBaseDevice* record) override;
  int LoadiTunesDevice(CDeviceConnectCallBack* callback, void* user) override;
  IBaseDevice* LoadCustomiTunesDevice(std::string folder) override;
  void InstallAndriodDriver(CCallBack* callback) override;

  // Routes one event of a live-device listener; any thread. A connect lists the record and
  // forwards it; a connect whose handle duplicates a listed record's destroys the record
  // (unless it is that listed record itself) and forwards nothing. A disconnect takes the
  // matching listed record off the list, destroys the temporary record (unless it is itself
  // listed) and forwards the listed one, flagged disconnected. The trace lines and the
  // application's callback run outside the list's lock. A departure on another thread waits
  // until the arrival of a record it takes has been forwarded (so a callback must not wait
  // for the departure of the record it is being handed). -1 for a null record, else 0.
  int DeviceManagerConnectCallback(int event, IBaseDevice* record, void* user);

  // DeviceDuplicateEnum when the record's handle is not null and a listed record has the same
  // handle, else appends it and returns DeviceOKEnum.
  int AddDevice(IBaseDevice* record);
  // Takes every listed record matching the temporary record off the list (same non-null
  // handle; or, for an Android temporary record, an Android record with the same serial) and flags
  // it disconnected. A matching record that another thread is still forwarding with its connect
  // event is taken only once that forward has ended, so the application never gets it back while
  // its arrival is still being handed over. Destroys the temporary record unless it is one
  // of the listed records. Returns the last record taken off, or null.
  IBaseDevice* RemoveDevice(IBaseDevice* temporary);
  // For an iOS record: the first listed record with the same handle, else null.
  IBaseDevice* FindDevice(IBaseDevice* record);
  void* GetAppleMobileDevice();

  // Forwards a backup report to the application's backup callback (when one is stored);
  // always 0.
  int iTunesDeviceManagerConnectCallback(int event, IBaseDevice* record, void* user);

  std::vector<IBaseDevice*> mDeviceList;  // borrowed records of attached devices, by arrival
  // Held only inside AddDevice, RemoveDevice, FindDevice and around the marks of forwards.
  pthread_mutex_t mDeviceListMutex;
  void* mpUseData = nullptr;
  // Set by StartListen while the listeners' threads read it.
  std::atomic<CDeviceConnectCallBack*> mpDeviceCallBack{nullptr};
  CDeviceConnectCallBack* mpiTunesDeviceCallBack = nullptr;
  CDeviceManagerConnectCallBack* mpConnectCallBack = nullptr;
  CiTunesDeviceManagerConnectCallBack* mpiTunesConnectCallBack = nullptr;
  CITunesDeviceListen* mpITunesDeviceListen = nullptr;
  CAndroidDeviceListen* mpAndroidDeviceListen = nullptr;

 private:
  // Lists the record as AddDevice does; a record it lists is marked as being forwarded by
  // the calling thread until EndForward.
  int AddDeviceForwarding(IBaseDevice* record, bool* alreadyListed);
  void EndForward(IBaseDevice* record);
  // True when a record is being forwarded by a thread other than the caller's. Caller holds
  // mDeviceListMutex.
  bool ForwardedElsewhere(IBaseDevice* record) const;

  // Listed records whose connect event is being traced and forwarded, with the forwarding
  // thread; guarded by mDeviceListMutex. mForwardEnded is signalled as each forward ends.
  std::vector<std::pair<IBaseDevice*, std::thread::id>> mForwarding;
  pthread_cond_t mForwardEnded;
};

// The wrapper that both live-device listeners report through: passes each event unchanged to
// the owner's DeviceManagerConnectCallback and returns 0 whatever that gave.
class CDeviceManagerConnectCallBack : public CDeviceConnectCallBack {
 public:
  explicit CDeviceManagerConnectCallBack(void* owner);
  ~CDeviceManagerConnectCallBack();
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override;

  CDeviceManager* mpDeviceManager = nullptr;
};

// The wrapper that the backup scan reports through: passes each report unchanged to the
// owner's iTunesDeviceManagerConnectCallback and returns 0 whatever that gave, so a scan run
// through the manager is stopped only by its user-data flag.
class CiTunesDeviceManagerConnectCallBack final : public CDeviceConnectCallBack {
 public:
  explicit CiTunesDeviceManagerConnectCallBack(void* owner);
  ~CiTunesDeviceManagerConnectCallBack();
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override;

  CDeviceManager* mpDeviceManager = nullptr;
};

class CDeviceManagerFactory {
 public:
  CDeviceManagerFactory();
  static CDeviceManager* GetInstance();
};
