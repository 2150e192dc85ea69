// AMInstallationProxy: requests of the installation-proxy service and their replies.
#include "AMInstallationProxy.h"

#include "AMApplication.h"
#include "AMDevice.h"
#include "DeviceValue.h"

using tethrix::ValueFor;

namespace {

const char* const kBrowseAttributes[] = {"CFBundleIdentifier",
                                         "DynamicDiskUsage",
                                         "StaticDiskUsage",
                                         "CFBundleName",
                                         "CFBundleDisplayName",
                                         "CFBundleVersion",
                                         "CFBundleShortVersionString",
                                         "Path",
                                         "CFBundleSupportedPlatforms",
                                         "ApplicationType",
                                         "MinimumOSVersion",
                                         "UIDeviceFamily",
                                         "SignerIdentity",
                                         "CFBundleExecutable"};

// A browse's "Total" comes from the device: it only sizes the list up to this many places.
constexpr int64_t kMostPlacesReserved = 4096;

const char kMalformedReply[] = "Malformed reply";

// A request's keys in the order they are built: once an argument is nil, its key and every
// later one stay out.
class Keys {
 public:
  Keys& text(const char* key, const std::optional<std::string>& value) {
    if (!value) mOpen = false;
    if (mOpen) mDict[key] = *value;
    return *this;
  }
  Keys& value(const char* key, PlistValue value) {
    if (mOpen) mDict[key] = std::move(value);
    return *this;
  }
  PlistDictionary take() { return std::move(mDict); }

 private:
  PlistDictionary mDict;
  bool mOpen = true;
};

Keys Command(const char* command) {
  Keys keys;
  keys.text("Command", std::string(command));
  return keys;
}

PlistDictionary DeveloperPackage() {
  return PlistDictionary{{"PackageType", std::string("Developer")}};
}

// The reply as a dictionary whose "Status", when there, is a text; null for any other shape.
const PlistDictionary* ReplyDictionary(const std::optional<PlistValue>& reply) {
  const auto* dict = tethrix::ValueAs<PlistDictionary>(reply);
  if (!dict) return nullptr;
  auto status = dict->find("Status");
  if (status != dict->end() && !boost::any_cast<std::string>(&status->second)) return nullptr;
  return dict;
}

bool HasStatus(const PlistDictionary& reply, const char* status) {
  const auto* text = ValueFor<std::string>(reply, "Status");
  return text && *text == status;
}

// True when every element of the container is an attribute dictionary.
bool AllDictionaries(const PlistArray& list) {
  for (const PlistValue& v : list)
    if (!boost::any_cast<PlistDictionary>(&v)) return false;
  return true;
}
bool AllDictionaries(const PlistDictionary& dict) {
  for (const auto& entry : dict)
    if (!boost::any_cast<PlistDictionary>(&entry.second)) return false;
  return true;
}

// The container under `key`: an empty one when the key is missing, null when it holds
// anything but a container of attribute dictionaries.
template <class Container>
const Container* AttributeDictionaries(const PlistDictionary& reply, const char* key) {
  static const Container kNone;
  auto it = reply.find(key);
  if (it == reply.end()) return &kNone;
  const auto* container = boost::any_cast<Container>(&it->second);
  return container && AllDictionaries(*container) ? container : nullptr;
}

}  // namespace

bool AMInstallationProxy::initWithAMDevice(AMDevice& device) {
  return initWithName("com.apple.mobile.installation_proxy", device);
}

std::optional<AMInstallationProxy::Applications> AMInstallationProxy::browse(
    const std::optional<std::string>& type) {
  if (!type) return browseFiltered(nullptr);
  const std::string wanted = *type;
  return browseFiltered([wanted](const AMApplication& app) {
    const auto* appType = ValueFor<std::string>(app.info(), "ApplicationType");
    return appType && *appType == wanted;
  });
}

std::optional<PlistValue> AMInstallationProxy::readReply(bool* failed) {
  std::optional<PlistValue> reply = readXMLReply();
  // After the request went out the last error is clear, so a missing reply without a text was
  // a message that holds no property list (or nothing at all).
  if (failed) *failed = !reply && lasterror();
  if (!reply && !lasterror()) setLastError(kMalformedReply);
  return reply;
}

void AMInstallationProxy::stopBeforeTheEnd() {
  markOutOfStep(lasterror().value_or(kMalformedReply));
}

std::optional<AMInstallationProxy::Applications> AMInstallationProxy::browseFiltered(
    const Predicate& predicate) {
  PlistDictionary request =
      Command("Browse")
          .value("ClientOptions",
                 PlistDictionary{{"ReturnAttributes", tethrix::TextList(kBrowseAttributes)}})
          .take();
  if (!sendXMLRequest(request)) return std::nullopt;
  std::optional<Applications> result;
  for (;;) {
    bool failed = false;
    std::optional<PlistValue> reply = readReply(&failed);
    const PlistDictionary* dict = ReplyDictionary(reply);
    const PlistArray* list =
        dict ? AttributeDictionaries<PlistArray>(*dict, "CurrentList") : nullptr;
    if (!list) {
      // Replies that stop (a failed read) give what came; a reply of the wrong shape fails.
      if (!failed) setLastError(kMalformedReply);
      stopBeforeTheEnd();
      if (failed) return result;
      return std::nullopt;
    }
    if (!result) {
      result.emplace();
      auto total = dict->find("Total");
      std::optional<int64_t> places =
          total == dict->end() ? std::nullopt : tethrix::NumberValue(total->second);
      if (places && *places > 0 && *places <= kMostPlacesReserved)
        result->reserve(static_cast<size_t>(*places));
    }
    for (const PlistValue& attributes : *list) {
      auto app =
          AMApplication::initWithDictionary(boost::any_cast<const PlistDictionary&>(attributes));
      if (!predicate || predicate(*app)) result->push_back(std::move(app));
    }
    if (!HasStatus(*dict, "BrowsingApplications")) break;
  }
  return result;
}

std::optional<std::map<std::string, std::shared_ptr<AMApplication>>>
AMInstallationProxy::lookupType(const std::optional<std::string>& type,
                                const std::optional<std::string>& attribute) {
  PlistDictionary options = Keys()
                                .text("ApplicationType", type ? *type : std::string("Any"))
                                .text("Attribute", attribute)
                                .take();
  PlistDictionary request = Command("Lookup").value("ClientOptions", std::move(options)).take();
  performDelegateSelector("operationStarted:", request);
  std::optional<PlistValue> reply;
  if (sendXMLRequest(request)) reply = readReply(nullptr);
  const PlistDictionary* dict = ReplyDictionary(reply);
  const PlistDictionary* found =
      dict ? AttributeDictionaries<PlistDictionary>(*dict, "LookupResult") : nullptr;
  if (reply && !found) setLastError(kMalformedReply);
  if (!found) {
    performDelegateSelector("operationCompleted:", request);
    return std::nullopt;
  }
  performDelegateSelector("operationContinues:", *reply);
  std::map<std::string, std::shared_ptr<AMApplication>> apps;
  for (const auto& [bundle, attributes] : *found)
    apps[bundle] =
        AMApplication::initWithDictionary(boost::any_cast<const PlistDictionary&>(attributes));
  performDelegateSelector("operationCompleted:", request);
  return apps;
}

bool AMInstallationProxy::sendWithProgress(const PlistDictionary& request) {
  performDelegateSelector("operationStarted:", request);
  bool complete = false;
  if (sendXMLRequest(request)) {
    for (;;) {
      std::optional<PlistValue> reply = readReply(nullptr);
      const PlistDictionary* dict = ReplyDictionary(reply);
      if (!dict) {
        if (reply) setLastError(kMalformedReply);  // else the read's own text
        stopBeforeTheEnd();
        break;
      }
      performDelegateSelector("operationContinues:", *reply);
      if (HasStatus(*dict, "Complete")) {
        complete = true;
        break;
      }
    }
  }
  performDelegateSelector("operationCompleted:", request);
  return complete;
}

bool AMInstallationProxy::archive(const std::optional<std::string>& bundleId, bool container,
                                  bool payload, bool uninstall) {
  if (!container && !payload) return false;
  const char* type = container && payload ? "All" : container ? "DocumentsOnly" : "ApplicationOnly";
  PlistDictionary options{{"ArchiveType", std::string(type)}, {"SkipUninstall", !uninstall}};
  return sendWithProgress(Command("Archive")
                              .text("ApplicationIdentifier", bundleId)
                              .value("ClientOptions", std::move(options))
                              .take());
}

bool AMInstallationProxy::restore(const std::optional<std::string>& bundleId) {
  return sendWithProgress(Command("Restore").text("ApplicationIdentifier", bundleId).take());
}

bool AMInstallationProxy::removeArchive(const std::optional<std::string>& bundleId) {
  return sendWithProgress(Command("RemoveArchive").text("ApplicationIdentifier", bundleId).take());
}

bool AMInstallationProxy::install(const std::optional<std::string>& packagePath) {
  return sendWithProgress(Command("Install")
                              .text("PackagePath", packagePath)
                              .value("ClientOptions", DeveloperPackage())
                              .take());
}

bool AMInstallationProxy::upgrade(const std::optional<std::string>& bundleId,
                                  const std::optional<std::string>& packagePath) {
  return sendWithProgress(Command("Upgrade")
                              .text("PackagePath", packagePath)
                              .text("ApplicationIdentifier", bundleId)
                              .value("ClientOptions", DeveloperPackage())
                              .take());
}

bool AMInstallationProxy::uninstall(const std::optional<std::string>& bundleId) {
  return sendWithProgress(Command("Uninstall").text("ApplicationIdentifier", bundleId).take());
}

std::optional<PlistDictionary> AMInstallationProxy::archivedAppInfo() {
  if (!sendXMLRequest(Command("LookupArchives").take())) return std::nullopt;
  std::optional<PlistValue> reply = readReply(nullptr);
  if (!reply) return std::nullopt;
  const PlistDictionary* dict = tethrix::ValueAs<PlistDictionary>(*reply);
  const PlistDictionary* archives =
      dict ? ValueFor<PlistDictionary>(*dict, "LookupResult") : nullptr;
  if (!archives) {
    setLastError(kMalformedReply);
    return std::nullopt;
  }
  return *archives;
}

std::optional<std::vector<std::string>> AMInstallationProxy::archivedAppBundleIds() {
  std::optional<PlistDictionary> archives = archivedAppInfo();
  if (!archives) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& entry : *archives) ids.push_back(entry.first);
  return ids;
}

std::unique_ptr<AMInstallationProxy> AMDevice::newAMInstallationProxyWithDelegate(
    AMTarget* delegate) {
  return newService<AMInstallationProxy>([this, delegate](AMInstallationProxy& proxy) {
    if (!proxy.initWithAMDevice(*this)) return false;
    proxy.setDelegate(delegate);
    return true;
  });
}
