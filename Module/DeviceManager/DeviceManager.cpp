#include "DeviceManager.h"

#include <algorithm>
#include <cstdio>

#include "Tools.h"

bool isInitLog = false;

CDeviceManager* CDeviceManager::sDeviceMgrSelf = nullptr;

CDeviceManager* CDeviceManager::GetInstance() {
  if (sDeviceMgrSelf != nullptr) return sDeviceMgrSelf;
  sDeviceMgrSelf = new CDeviceManager;
  Tools::GetSystemInfoQX();  // for its log line
  return sDeviceMgrSelf;
}

CDeviceManager::CDeviceManager() {
  pthread_mutex_init(&mDeviceListMutex, nullptr);
  pthread_cond_init(&mForwardEnded, nullptr);
}

CDeviceManager::~CDeviceManager() {
  pthread_cond_destroy(&mForwardEnded);
  pthread_mutex_destroy(&mDeviceListMutex);
}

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

int CDeviceManager::DeviceManagerConnectCallback(int event, IBaseDevice* record, void* user) {
  if (record == nullptr) return -1;

  IBaseDevice* inHand = nullptr;
  if (event == DeviceDisconnectedEnum) {
    inHand = RemoveDevice(record);
  } else if (event == DeviceConnectedEnum) {
    // Read before listing: once listed, the record is also reachable by a departure.
    const bool ios = record->GetDeviceModel() == iOSDeviceEnum;
    bool alreadyListed = false;
    const int added = AddDeviceForwarding(record, &alreadyListed);
    if (!ios) {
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

  CDeviceConnectCallBack* callback = mpDeviceCallBack.load();
  if (inHand != nullptr && callback != nullptr) {
    // Names and UUIDs come from devices: they are arguments of the trace, never its format.
    const std::string trace = inHand->GetDeviceName() + "," + inHand->GetDeviceUUID() +
                              (inHand->GetisDeviceConnected() ? " Connected..." : " DisConnect...");
    std::printf("CDeviceManager::AppleDevCallback: [%s] \n", trace.c_str());
    std::fflush(stdout);
    callback->AppleDevCallback(event, inHand, user);
  }
  // A departure of this record on another thread may take it from here on.
  if (event == DeviceConnectedEnum) EndForward(record);
  return 0;
}

namespace {

// DeviceDuplicateEnum when the record's handle is not null and a listed record has the same
// handle (noting whether the record itself is listed), else appends it: DeviceOKEnum.
int AddLocked(std::vector<IBaseDevice*>& list, IBaseDevice* record, bool* alreadyListed) {
  void* handle = record->GetDeviceHandle();
  bool duplicate = false;
  for (IBaseDevice* listed : list) {
    if (listed == nullptr) continue;
    if (listed == record) *alreadyListed = true;
    if (handle != nullptr && listed->GetDeviceHandle() == handle) duplicate = true;
  }
  if (duplicate) return DeviceDuplicateEnum;
  list.push_back(record);
  return DeviceOKEnum;
}

}  // namespace

int CDeviceManager::AddDevice(IBaseDevice* record) {
  if (record == nullptr) return DeviceNullEnum;
  bool alreadyListed = false;
  ListLock lock(&mDeviceListMutex);
  return AddLocked(mDeviceList, record, &alreadyListed);
}

int CDeviceManager::AddDeviceForwarding(IBaseDevice* record, bool* alreadyListed) {
  ListLock lock(&mDeviceListMutex);
  const int added = AddLocked(mDeviceList, record, alreadyListed);
  // Marked in the same hold of the lock that lists it, so no departure can take it between.
  if (added == DeviceOKEnum) mForwarding.emplace_back(record, std::this_thread::get_id());
  return added;
}

void CDeviceManager::EndForward(IBaseDevice* record) {
  const std::pair<IBaseDevice*, std::thread::id> mark(record, std::this_thread::get_id());
  ListLock lock(&mDeviceListMutex);
  auto found = std::find(mForwarding.begin(), mForwarding.end(), mark);
  if (found == mForwarding.end()) return;
  mForwarding.erase(found);
  pthread_cond_broadcast(&mForwardEnded);
}

bool CDeviceManager::ForwardedElsewhere(IBaseDevice* record) const {
  // A forward further up this thread's own stack (a callback that makes the device leave)
  // cannot end while this thread waits for it.
  const std::thread::id self = std::this_thread::get_id();
  for (const auto& [forwarded, thread] : mForwarding)
    if (forwarded == record && thread != self) return true;
  return false;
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
    auto matches = [&](IBaseDevice* listed) {
      if (listed == nullptr) return false;
      if (handle != nullptr && listed->GetDeviceHandle() == handle) return true;
      // Only Android records are matched by serial: iOS records keep an empty one, which an
      // Android phone reporting an empty serial would otherwise match.
      return bySerial && listed->GetDeviceModel() == AndroidDeviceEnum &&
             listed->GetDeviceSerial() == serial;
    };
    // A match still being forwarded with its arrival on another thread is not taken yet:
    // wait (the wait gives the lock up) until that forward ends, then look again.
    for (;;) {
      bool waitForForward = false;
      for (IBaseDevice* listed : mDeviceList)
        if (matches(listed) && ForwardedElsewhere(listed)) waitForForward = true;
      if (!waitForForward) break;
      pthread_cond_wait(&mForwardEnded, &mDeviceListMutex);
    }
    for (size_t i = 0; i < mDeviceList.size();) {
      IBaseDevice* listed = mDeviceList[i];
      if (listed != nullptr && listed == temporary) temporaryListed = true;
      if (!matches(listed)) {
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
  if (mpDeviceManager != nullptr)
    mpDeviceManager->DeviceManagerConnectCallback(event, record, user);
  return 0;
}

CDeviceManagerFactory::CDeviceManagerFactory() {}

CDeviceManager* CDeviceManagerFactory::GetInstance() { return CDeviceManager::GetInstance(); }
