// AMNotificationProxy: listening on the main thread, observers per name, posting.
#include "AMNotificationProxy.h"

#include "qxp/console_log.h"
#include "qxp/mobile_device.h"
#include "qxp/run_loop.h"

bool AMNotificationProxy::initWithAMDevice(AMDevice& device) {
  if (!initWithName("com.apple.mobile.notification_proxy", device)) return false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages.emplace();
  }
  qxp::RunLoop::Main()->PerformAndWait([this] { _amdlistenfornotifications(); });
  return true;
}

void AMNotificationProxy::_amdlistenfornotifications() {
  qxp::MDStatus status =
      qxp::AMDListenForNotifications(socket(), AMNotificationProxy_callback, this);
  if (status != 0)
    qxp::ConsoleLog("AMDListenForNotifications returned %d", static_cast<int>(status));
}

AMNotificationProxy::~AMNotificationProxy() {
  qxp::ConsoleLog("deallocating <AMNotificationProxy: %p>", static_cast<void*>(this));
  if (socket() != 0) {
    // Deliveries run on the main thread, one at a time. Shutting down there, between two of
    // them, means none is under way once it returns and none runs after it.
    qxp::RunLoop::Main()->PerformAndWait([this] {
      qxp::AMDShutdownNotificationProxy(socket());
      mEnded->store(true);
      // The observers go outside the lock: one may call this proxy as it goes.
      std::optional<std::map<std::string, std::vector<Entry>>> dropped;
      std::lock_guard<std::mutex> lock(mMutex);
      dropped.swap(mMessages);
    });
  }
}

void AMNotificationProxy_callback(const char* name, void* context) {
  if (name && context) static_cast<AMNotificationProxy*>(context)->notificationArrived(name);
}

void AMNotificationProxy::notificationArrived(const std::string& name) {
  qxp::ConsoleLog("recive notification:%s", name.c_str());
  std::vector<Entry> entries;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mMessages) return;
    auto list = mMessages->find(name);
    if (list == mMessages->end()) return;
    entries = list->second;
  }
  // An observer may end the proxy: the later ones then hear nothing of it.
  const std::shared_ptr<std::atomic<bool>> ended = mEnded;
  for (const Entry& entry : entries) {
    if (ended->load()) return;
    entry.observer->performSelector(entry.selector, name);
  }
}

namespace {
// One object argument and no result: "v", then the receiver, the operation and the object.
bool TakesOneObject(const std::optional<std::string>& signature) {
  return signature && signature->size() == 4 && (*signature)[0] == 'v' && (*signature)[3] == '@';
}
}  // namespace

void AMNotificationProxy::addObserver(const std::shared_ptr<AMTarget>& observer,
                                      const std::string& selector, const std::string& name) {
  std::optional<std::string> signature;
  if (observer) signature = observer->methodSignature(selector);
  if (!TakesOneObject(signature)) {
    const std::string className = observer ? observer->className() : "(null)";
    qxp::ConsoleLog("%s.%s defined incorrectly for AMNotificationCenter.addObserver:selector:name:",
                    className.c_str(), selector.c_str());
    qxp::ConsoleLog("It should be:");
    qxp::ConsoleLog("-(void)%s: (id)notificationname;", selector.c_str());
    return;
  }
  if (!observer->respondsToSelector(selector)) {
    qxp::ConsoleLog("%s does not respond to %s", observer->className().c_str(), selector.c_str());
    return;
  }
  bool observeOnDevice = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mMessages) return;
    auto list = mMessages->find(name);
    if (list != mMessages->end()) {
      for (const Entry& entry : list->second)
        if (entry.observer == observer) return;
      list->second.push_back(Entry{observer, selector});
      return;
    }
    (*mMessages)[name].push_back(Entry{observer, selector});
    observeOnDevice = true;
  }
  if (observeOnDevice) {
    qxp::MDStatus status = qxp::AMDObserveNotification(socket(), name.c_str());
    if (status != 0)
      qxp::ConsoleLog("AMDObserveNotification returned %d", static_cast<int>(status));
  }
}

void AMNotificationProxy::removeObserver(const AMTarget* observer, const std::string& name) {
  std::shared_ptr<AMTarget> dropped;  // released outside the lock
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mMessages) return;
  auto list = mMessages->find(name);
  if (list == mMessages->end()) return;
  for (auto it = list->second.begin(); it != list->second.end(); ++it) {
    if (it->observer.get() == observer) {
      dropped = std::move(it->observer);
      list->second.erase(it);
      return;
    }
  }
}

void AMNotificationProxy::removeObserver(const AMTarget* observer) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mMessages) return;
    for (const auto& [name, list] : *mMessages) names.push_back(name);
  }
  for (const std::string& name : names) removeObserver(observer, name);
}

void AMNotificationProxy::postNotification(const std::string& name) {
  qxp::AMDPostNotification(socket(), name.c_str(), nullptr);
}
