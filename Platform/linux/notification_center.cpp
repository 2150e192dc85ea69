// In-process default notification centre.
#include "qxp/notification_center.h"

#include <memory>
#include <mutex>
#include <vector>

namespace qxp {

const char* const kApplicationWillTerminateNotification = "NSApplicationWillTerminateNotification";

namespace {

struct Entry {
  int token;
  std::string name;
  const void* sender;
  NotificationCenter::Observer observer;
};

struct State {
  std::mutex mu;
  int nextToken = 1;
  std::vector<std::shared_ptr<Entry>> entries;
};

State& S() {
  static State* state = new State;  // never destroyed: observers may post during exit
  return *state;
}

}  // namespace

NotificationCenter& NotificationCenter::Default() {
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

int NotificationCenter::AddObserver(const std::string& name, const void* sender,
                                    Observer observer) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  int token = s.nextToken++;
  s.entries.push_back(std::make_shared<Entry>(Entry{token, name, sender, std::move(observer)}));
  return token;
}

void NotificationCenter::RemoveObserver(int token) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
    if ((*it)->token == token) {
      s.entries.erase(it);
      return;
    }
  }
}

void NotificationCenter::Post(const std::string& name, const void* object,
                              const PlistDictionary* userInfo) {
  State& s = S();
  std::vector<std::shared_ptr<Entry>> matching;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    for (const auto& e : s.entries)
      if ((e->name.empty() || e->name == name) && (!e->sender || e->sender == object))
        matching.push_back(e);
  }
  Notification notification{name, object, userInfo};
  for (const auto& e : matching) {
    {
      // Skip an observer that an earlier one removed during this post.
      std::lock_guard<std::mutex> lock(s.mu);
      bool live = false;
      for (const auto& x : s.entries) live = live || x == e;
      if (!live) continue;
    }
    e->observer(notification);
  }
}

}  // namespace qxp
