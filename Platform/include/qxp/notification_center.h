// The process's default notification centre (NSNotificationCenter on the original platform):
// named notifications with a sender and a dictionary, delivered synchronously to observers.
#pragma once

#include <functional>
#include <string>

#include "plistCpp/PlistValue.hpp"

namespace qxp {

// Posted once when the application is about to end; no sender, no user information.
extern const char* const
    kApplicationWillTerminateNotification;  // "NSApplicationWillTerminateNotification"

struct Notification {
  std::string name;
  const void* object = nullptr;               // the sender, or null
  const PlistDictionary* userInfo = nullptr;  // the poster's dictionary (not a copy), or null
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  // The one centre of the process; never destroyed. Thread-safe.
  static NotificationCenter& Default();

  // Calls `observer` for every notification named `name` ("" for any name) whose sender is
  // `sender` (null for any sender). Returns a token for RemoveObserver (never 0).
  int AddObserver(const std::string& name, const void* sender, Observer observer);
  // After it returns, the observer is never called again (unless it is running right now on
  // another thread). Unknown tokens are ignored.
  void RemoveObserver(int token);
  // Calls the matching observers on the calling thread, in registration order, before it
  // returns; no lock is held during the calls, so observers may post, add and remove.
  void Post(const std::string& name, const void* object = nullptr,
            const PlistDictionary* userInfo = nullptr);

  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

 private:
  NotificationCenter() = default;
};

}  // namespace qxp
