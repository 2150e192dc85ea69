#include "DeviceManager.h"

#include <cstdio>
#include <mutex>

#include "Tools.h"

bool isInitLog = false;

CDeviceManager* CDeviceManager::sDeviceMgrSelf = nullptr;

CDeviceManager* CDeviceManager::GetInstance() {
  if (sDeviceMgrSelf != nullptr) return sDeviceMgrSelf;
  sDeviceMgrSelf = new CDeviceManager;
  Tools::GetSystemInfoQX();  // for its log line
  return sDeviceMgrSelf;
}

CDeviceManager::CDeviceManager() { pthread_mutex_init(&mDeviceListMutex, nullptr); }

CDeviceManager::~CDeviceManager() { pthread_mutex_destroy(&mDeviceListMutex); }

namespace {

class ListLock {
 public:
  explicit ListLock(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  ~ListLock() { pthread_mutex_unlock(mutex_); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

}  // namespace

namespace {
// Serialises the handling of one Android event, from listing to forwarding: with two
// Android listeners on two queues, a departure could otherwise take a record off the list
// and hand it to the application (which may destroy it) while the arrival that listed it is
// still tracing and forwarding it. iOS events all come on one thread and never touch
// Android records, so they do not wait here. Recursive: an application may start listening
// from its callback, which reports attached phones on that very thread. Not the list's
// mutex, which is never held across a callback.
std::recursive_mutex& AndroidEventMutex() {
  static auto* mutex = new std::recursive_mutex;  // never destroyed, as the manager
  return *mutex;
}
}  // namespace

int CDeviceManager::DeviceManagerConnectCallback(int event, IBaseDevice* record, void* user) {
  if (record == nullptr) return -1;
  std::unique_lock<std::recursive_mutex> serial(AndroidEventMutex(), std::defer_lock);
  if (record->GetDeviceModel() == AndroidDeviceEnum) serial.lock();

  IBaseDevice* inHand = nullptr;
  if (event == DeviceDisconnectedEnum) {
    inHand = RemoveDevice(record);
  } else if (event == DeviceConnectedEnum) {
    bool alreadyListed = false;
    const int added = AddDeviceChecked(record, &alreadyListed);
    if (record->GetDeviceModel() != iOSDeviceEnum) {
      std::printf("CDeviceManager::DeviceManagerConnectCallback DeviceConnectedEnum Android\n");
    } else {
      std::printf("CDeviceManager::DeviceManagerConnectCallback DeviceConnectedEnum \n");
    }
    std::fflush(stdout);
    if (added == DeviceDuplicateEnum) {
      // A repeated report of a listed record must not free what the list still holds.
      if (!alreadyListed) delete record;
      return 0;
    }
    inHand = record;
  } else {
    return 0;
  }

  CDeviceConnectCallBack* callback = mpDeviceCallBack;
  if (inHand == nullptr || callback == nullptr) return 0;

  // Names and UUIDs come from devices: they are arguments of the trace, never its format.
  const std::string trace = inHand->GetDeviceName() + "," + inHand->GetDeviceUUID() +
                            (inHand->GetisDeviceConnected() ? " Connected..." : " DisConnect...");
  std::printf("CDeviceManager::AppleDevCallback: [%s] \n", trace.c_str());
  std::fflush(stdout);

  callback->AppleDevCallback(event, inHand, user);
  return 0;
}

int CDeviceManager::AddDevice(IBaseDevice* record) {
  bool alreadyListed = false;
  return AddDeviceChecked(record, &alreadyListed);
}

int CDeviceManager::AddDeviceChecked(IBaseDevice* record, bool* alreadyListed) {
  if (record == nullptr) return DeviceNullEnum;
  ListLock lock(&mDeviceListMutex);
  void* handle = record->GetDeviceHandle();
  bool duplicate = false;
  for (IBaseDevice* listed : mDeviceList) {
    if (listed == nullptr) continue;
    if (listed == record) *alreadyListed = true;
    if (handle != nullptr && listed->GetDeviceHandle() == handle) duplicate = true;
  }
  if (duplicate) return DeviceDuplicateEnum;
  mDeviceList.push_back(record);
  return DeviceOKEnum;
}

IBaseDevice* CDeviceManager::RemoveDevice(IBaseDevice* temporary) {
  if (temporary == nullptr) return nullptr;
  IBaseDevice* removed = nullptr;
  bool temporaryListed = false;
  {
    ListLock lock(&mDeviceListMutex);
    void* handle = temporary->GetDeviceHandle();
    const bool bySerial = temporary->GetDeviceModel() == AndroidDeviceEnum;
    const std::string serial = bySerial ? temporary->GetDeviceSerial() : std::string();
    for (size_t i = 0; i < mDeviceList.size();) {
      IBaseDevice* listed = mDeviceList[i];
      if (listed == nullptr) {
        ++i;
        continue;
      }
      if (listed == temporary) temporaryListed = true;
      bool match = handle != nullptr && listed->GetDeviceHandle() == handle;
      if (!match && bySerial) match = listed->GetDeviceSerial() == serial;
      if (!match) {
        ++i;
        continue;
      }
      listed->SetisDeviceConnected(false);
      mDeviceList.erase(mDeviceList.begin() + static_cast<std::ptrdiff_t>(i));
      removed = listed;  // the entry that moved into place i is looked at next
    }
  }
  // The temporary record is the listener's to give away, unless the caller handed in a
  // listed record itself: that one went to the application with its connect event.
  if (!temporaryListed) delete temporary;
  return removed;
}

IBaseDevice* CDeviceManager::FindDevice(IBaseDevice* record) {
  if (record == nullptr) return nullptr;
  ListLock lock(&mDeviceListMutex);
  if (mDeviceList.empty() || record->GetDeviceModel() != iOSDeviceEnum) return nullptr;
  void* handle = record->GetDeviceHandle();
  for (IBaseDevice* listed : mDeviceList) {
    if (listed != nullptr && listed->GetDeviceHandle() == handle) return listed;
  }
  return nullptr;
}

void* CDeviceManager::GetAppleMobileDevice() { return nullptr; }

CDeviceManagerConnectCallBack::CDeviceManagerConnectCallBack(void* owner) {
  if (owner != nullptr) mpDeviceManager = static_cast<CDeviceManager*>(owner);
}

CDeviceManagerConnectCallBack::~CDeviceManagerConnectCallBack() {}

int CDeviceManagerConnectCallBack::AppleDevCallback(int event, IBaseDevice* record, void* user) {
  if (mpDeviceManager != nullptr) mpDeviceManager->DeviceManagerConnectCallback(event, record, user);
  return 0;
}

CDeviceManagerFactory::CDeviceManagerFactory() {}

CDeviceManager* CDeviceManagerFactory::GetInstance() { return CDeviceManager::GetInstance(); }
