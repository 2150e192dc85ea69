// Tethrix: the one object of the process that listens to device notifications. It subscribes
// when the first listener is set, turns each notification into an AMDevice, keeps every
// device object that arrived, and tells one listener when a device arrives and leaves. It
// also forwards the application's termination to the listed devices.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AMDevice.h"
#include "qxp/mobile_device.h"
#include "qxp/notification_center.h"

// The listener interface. Both operations are optional: the singleton asks first whether
// the listener answers an operation (the default answers no).
class TethrixListener {
 public:
  virtual ~TethrixListener() = default;
  virtual bool respondsToDeviceConnected() const { return false; }
  // A new device arrived (message 1).
  virtual void deviceConnected(const std::shared_ptr<AMDevice>& /*device*/) {}
  virtual bool respondsToDeviceDisconnected() const { return false; }
  // A listed device left (message 2); it stays listed, without a handle.
  virtual void deviceDisconnected(const std::shared_ptr<AMDevice>& /*device*/) {}
};

class Tethrix {
 public:
  // The instance: made on first use under the class lock, never released.
  static Tethrix* singleton();

  // Stores the listener (not owned: it must outlive its registration, see removeListener).
  // The first non-nil listener subscribes to device notifications on the calling thread,
  // whose run loop then carries every notification; a failed subscription is retried by the
  // next non-nil listener. A nil listener only stops the listener calls. Always true. Safe
  // from any thread.
  bool setListener(TethrixListener* listener);

  // Unregisters the listener when it is the current one, and waits until a call to it that
  // runs on another thread has returned, so that the caller may destroy it afterwards.
  // Called by a listener's destructor.
  void removeListener(TethrixListener* listener);

  // Handles one notification record (on the subscribing thread).
  void Notify(const qxp::am_device_notification_callback_info* info);

  // Runs the calling thread's run loop until a device arrives or leaves on this thread (or
  // anything else stops the loop). False at once when not subscribed.
  bool waitForConnection();

  // Removes the device object from the list. The object itself stays alive for the life of
  // the process: device records keep pointing at it.
  void detachDevice(const std::shared_ptr<AMDevice>& device);

  // The device list, in arrival order: a snapshot, since the subscribing thread appends to
  // it while others read.
  std::vector<std::shared_ptr<AMDevice>> devices() const;

  // The AFC client's version text.
  std::string clientVersion() const;

  // Forwards the application's termination to every listed device, in list order.
  void applicationWillTerminate(const qxp::Notification& notification);

  Tethrix(const Tethrix&) = delete;
  Tethrix& operator=(const Tethrix&) = delete;

 private:
  Tethrix();
  ~Tethrix() = delete;  // the singleton is never released

  // Takes the listener for one call (null when there is none); endListenerCall after it.
  TethrixListener* beginListenerCall();
  void endListenerCall();

  // Guards the listener, the subscription and the lists; never held across a listener call.
  mutable std::mutex mMutex;
  std::condition_variable mCallEnded;
  TethrixListener* mListener = nullptr;
  // The listeners inside a call on mCallingThread, outermost first (a listener may run the
  // run loop, and a nested notification call another listener).
  std::vector<TethrixListener*> mCalling;
  std::thread::id mCallingThread;
  bool mSubscribed = false;
  qxp::am_device_notification* mNotification = nullptr;
  std::vector<std::shared_ptr<AMDevice>> mDevices;
  std::vector<std::shared_ptr<AMDevice>> mDetached;  // kept alive, see detachDevice
  std::atomic<bool> mWaitingInRunLoop{false};
};

// The subscription's callback: hands the record to the context (the singleton).
void notify_callback(qxp::am_device_notification_callback_info* info, void* context);
