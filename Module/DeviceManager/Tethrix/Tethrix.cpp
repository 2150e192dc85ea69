// Tethrix: the notification singleton.
#include "Tethrix.h"

#include <algorithm>
#include <mutex>

#include "qxp/console_log.h"
#include "qxp/run_loop.h"

namespace {
const char* OrNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : "(null)";
}
bool Missing(const std::optional<std::string>& text) { return !text || text->empty(); }
}  // namespace

Tethrix* Tethrix::singleton() {
  static std::recursive_mutex classLock;
  static Tethrix* instance = nullptr;
  std::lock_guard<std::recursive_mutex> lock(classLock);
  if (!instance) instance = new Tethrix;
  return instance;
}

Tethrix::Tethrix() {
  qxp::NotificationCenter::Default().AddObserver(
      qxp::kApplicationWillTerminateNotification, nullptr,
      [this](const qxp::Notification& n) { applicationWillTerminate(n); });
}

bool Tethrix::setListener(TethrixListener* listener) {
  std::lock_guard<std::mutex> lock(mMutex);
  mListener = listener;
  if (!listener || mSubscribed) return true;
  qxp::MDStatus status =
      qxp::AMDeviceNotificationSubscribe(notify_callback, 0, 1, this, &mNotification);
  if (status == 0) {
    mSubscribed = true;
  } else {
    qxp::ConsoleLog("AMDeviceNotificationSubscribe failed: %d", static_cast<int>(status));
  }
  return true;
}

void Tethrix::removeListener(TethrixListener* listener) {
  std::unique_lock<std::mutex> lock(mMutex);
  if (mListener == listener) mListener = nullptr;
  // A call on this very thread is the caller's own frame: waiting would never end.
  mCallEnded.wait(lock, [&] {
    return mCallingThread == std::this_thread::get_id() ||
           std::find(mCalling.begin(), mCalling.end(), listener) == mCalling.end();
  });
}

TethrixListener* Tethrix::beginListenerCall() {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalling.push_back(mListener);
  mCallingThread = std::this_thread::get_id();
  return mListener;
}

void Tethrix::endListenerCall() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalling.pop_back();
  }
  mCallEnded.notify_all();
}

void notify_callback(qxp::am_device_notification_callback_info* info, void* context) {
  // Objects made for one notification and not listed are released when it returns.
  static_cast<Tethrix*>(context)->Notify(info);
}

void Tethrix::Notify(const qxp::am_device_notification_callback_info* info) {
  if (!info) return;
  uint32_t message = info->msg;
  if (message < qxp::kADNCIMessageConnected || message > qxp::kADNCIMessageTrusted) {
    qxp::ConsoleLog("Ignoring unknown message: %d", static_cast<int>(message));
    return;
  }
  if (message == qxp::kADNCIMessageUnknown) return;

  if (message == qxp::kADNCIMessageConnected || message == qxp::kADNCIMessageTrusted) {
    std::shared_ptr<AMDevice> device = AMDevice::deviceFrom(info->dev);
    if (!device) return;
    if (Missing(device->deviceName()) || Missing(device->udid()) || !device->productVer())
      qxp::ConsoleLog("Ignoring lacks message");
    if (message == qxp::kADNCIMessageTrusted) {
      // Complete the listed object of this very device (the latest one listed for the
      // handle); a message for an unlisted device changes nothing.
      std::shared_ptr<AMDevice> listed;
      {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mDevices.rbegin(); it != mDevices.rend() && !listed; ++it)
          if ((*it)->isDevice(info->dev)) listed = *it;
      }
      if (listed) listed->completeIdentityFrom(*device);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mDevices.push_back(device);
    }
    // The listener is read once: a concurrent setListener(nullptr) cannot null it between
    // the check and the call.
    if (TethrixListener* listener = beginListenerCall()) {
      if (listener->respondsToDeviceConnected()) {
        qxp::ConsoleLog("######  _udid:%s   _deviceName:%s  _productVer:%s######",
                        OrNull(device->udid()), OrNull(device->deviceName()),
                        OrNull(device->productVer()));
        listener->deviceConnected(device);
      }
    }
    endListenerCall();
  } else {  // message 2
    std::shared_ptr<AMDevice> gone;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      for (const auto& device : mDevices) {
        if (device->isDevice(info->dev)) {
          gone = device;
          gone->forgetDevice();
          break;
        }
      }
    }
    if (gone) {
      if (TethrixListener* listener = beginListenerCall())
        if (listener->respondsToDeviceDisconnected()) listener->deviceDisconnected(gone);
      endListenerCall();
    }
  }
  if (mWaitingInRunLoop) qxp::RunLoop::Current()->Stop();
}

bool Tethrix::waitForConnection() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mSubscribed) return false;
  }
  qxp::ConsoleLog("calling CFRunLoopRun(), plug iPod in now!!!");
  mWaitingInRunLoop = true;
  qxp::RunLoop::Current()->Run();
  mWaitingInRunLoop = false;
  qxp::ConsoleLog("back from calling CFRunLoopRun()");
  return true;
}

void Tethrix::detachDevice(const std::shared_ptr<AMDevice>& device) {
  std::lock_guard<std::mutex> lock(mMutex);
  for (auto it = mDevices.begin(); it != mDevices.end(); ++it) {
    if (*it == device) {
      mDetached.push_back(*it);
      mDevices.erase(it);
      return;
    }
  }
}

std::vector<std::shared_ptr<AMDevice>> Tethrix::devices() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mDevices;
}

std::string Tethrix::clientVersion() const {
  const char* text = qxp::AFCGetClientVersionString();
  return text ? text : "";
}

void Tethrix::applicationWillTerminate(const qxp::Notification& notification) {
  // A snapshot taken under the lock: the notification thread may append meanwhile, and a
  // device may leave the list while the others are told.
  for (const auto& device : devices()) device->applicationWillTerminate(notification);
}
