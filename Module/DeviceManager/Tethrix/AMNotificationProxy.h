// AMNotificationProxy: device-side notifications ("com.apple.mobile.notification_proxy").
// Observers register per notification name with the name of one of their operations, which
// then receives the notification's name on the main thread's run loop. Each name is asked of
// the device once, when its first observer comes. The proxy holds a reference to each
// observer until it is removed or the proxy goes.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AMService.h"

class AMNotificationProxy : public AMService {
 public:
  AMNotificationProxy() = default;
  // "deallocating <AMNotificationProxy: address>"; ends the listening on the main thread and
  // drops the observers; the base then closes the socket. Once it returns, no observer call
  // of this proxy runs or is running (ended by one of its observers, the later observers of
  // that notification are not called). From another thread it waits until the main thread
  // runs its loop (as the start does).
  ~AMNotificationProxy() override;

  // Starts the service, then listens on the main thread, waiting until the main thread has
  // run that step (made on another thread, the main thread must be running its loop). A
  // failed listen is logged ("AMDListenForNotifications returned %d"). False only when the
  // service does not start.
  bool initWithAMDevice(AMDevice& device);

  // Registers `selector` of the observer for the notification `name`. Refused with console
  // lines when the operation does not take exactly one object and return nothing ("... defined
  // incorrectly for AMNotificationCenter.addObserver:selector:name:", "It should be:",
  // "-(void)...: (id)notificationname;") or the observer does not answer it ("%s does not
  // respond to %s"). An observer already registered under the name keeps its first
  // operation. A new name is asked of the device ("AMDObserveNotification returned %d" when
  // that fails; the name is registered all the same).
  void addObserver(const std::shared_ptr<AMTarget>& observer, const std::string& selector,
                   const std::string& name);
  // Removes the observer's first entry under the name; the name stays observed.
  void removeObserver(const AMTarget* observer, const std::string& name);
  // Removes the observer's entry under every name.
  void removeObserver(const AMTarget* observer);
  // Posts the notification on the device (its status is not looked at).
  void postNotification(const std::string& name);

  // Delivers one notification to the observers of its name, in registration order
  // ("recive notification:%s" on the console first). The main thread.
  void notificationArrived(const std::string& name);
  // Listens for the device's notifications on the calling thread (the main thread).
  void _amdlistenfornotifications();

 private:
  struct Entry {
    std::shared_ptr<AMTarget> observer;
    std::string selector;
  };

  // Registrations may come from another thread than the deliveries; observers are called
  // outside the lock.
  std::mutex mMutex;
  std::optional<std::map<std::string, std::vector<Entry>>> mMessages;
  // Set when the proxy ends; shared with a delivery under way, which outlives it when one of
  // its observers ends the proxy.
  std::shared_ptr<std::atomic<bool>> mEnded = std::make_shared<std::atomic<bool>>(false);
};

// The listening callback: hands the name to the proxy in `context`.
void AMNotificationProxy_callback(const char* name, void* context);
