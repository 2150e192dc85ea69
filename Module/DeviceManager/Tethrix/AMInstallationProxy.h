// AMInstallationProxy: the client of the device's installation-proxy service. Browses and
// looks up applications, archives and restores them, lists and removes archives, and
// installs, upgrades and uninstalls applications. Requests with progress tell the delegate
// (AMService::delegate, optional) how they go:
//   "operationStarted:"    the request dictionary, before it is sent
//   "operationContinues:"  each reply dictionary, after it is read
//   "operationCompleted:"  the request dictionary, after the last reply or a failed send
// Browsing and the archive list call no delegate operation.
//
// Every operation runs on the caller's thread and blocks until its last reply; requests on one
// proxy follow each other. Replies come from the device: a reply of the wrong shape (no
// property list, no dictionary, a "Status" that is no text, a "CurrentList" or "LookupResult"
// of another type or holding something other than attribute dictionaries) ends the operation
// as a failure with the last error "Malformed reply". A browse or a request with progress
// that ends before its last reply (wrong shape, a failed read) leaves the proxy out of step:
// every later request fails with "Service is out of step after: ..." and sends nothing.
//
// A nil argument leaves its key, and every key built after it, out of the request.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AMService.h"
#include "plistCpp/PlistValue.hpp"

class AMApplication;
class AMDevice;

class AMInstallationProxy : public AMService {
 public:
  using Applications = std::vector<std::shared_ptr<AMApplication>>;
  // Accepts or refuses one application of a browse.
  using Predicate = std::function<bool(const AMApplication&)>;

  AMInstallationProxy() = default;
  // Starts "com.apple.mobile.installation_proxy" on the device, which must be connected and
  // in a session; false when the service does not start.
  bool initWithAMDevice(AMDevice& device);

  // The applications whose "ApplicationType" equals the type; all of them for nil.
  std::optional<Applications> browse(const std::optional<std::string>& type);
  // Every application the device reports that the predicate accepts (all for an empty one),
  // over as many replies as the device sends; nullopt when the send fails, no reply comes or a
  // reply is malformed. Replies that stop early give the applications collected so far.
  std::optional<Applications> browseFiltered(const Predicate& predicate);
  // Bundle id to application for the type ("Any" for nil) and attribute; nullopt when the
  // send fails, no reply comes or the reply is malformed.
  std::optional<std::map<std::string, std::shared_ptr<AMApplication>>> lookupType(
      const std::optional<std::string>& type, const std::optional<std::string>& attribute);

  // The requests with progress answer true exactly when a reply with "Status" "Complete" came.
  // Archive type: container and payload "All", container alone "DocumentsOnly", payload alone
  // "ApplicationOnly"; with neither, false at once (nothing sent, no delegate call).
  bool archive(const std::optional<std::string>& bundleId, bool container, bool payload,
               bool uninstall);
  bool restore(const std::optional<std::string>& bundleId);
  bool removeArchive(const std::optional<std::string>& bundleId);
  bool install(const std::optional<std::string>& packagePath);
  bool upgrade(const std::optional<std::string>& bundleId,
               const std::optional<std::string>& packagePath);
  bool uninstall(const std::optional<std::string>& bundleId);

  // Bundle id to archive information ("LookupResult" of "LookupArchives"); nullopt when the
  // send fails, no reply comes or the reply has no such dictionary ("Malformed reply").
  std::optional<PlistDictionary> archivedAppInfo();
  // The bundle ids of archivedAppInfo, in its order.
  std::optional<std::vector<std::string>> archivedAppBundleIds();

 private:
  // Sends a request with progress and reads its replies, telling the delegate.
  bool sendWithProgress(const PlistDictionary& request);
  // One reply; a message that is no property list leaves "Malformed reply". *failed (when
  // given): no message came, and the read's failure text is the last error.
  std::optional<PlistValue> readReply(bool* failed);
  // A request with several replies ends before its last one: the proxy takes no later request
  // (see AMService::readXMLReply), so that the rest is never read as another request's.
  void stopBeforeTheEnd();
};
