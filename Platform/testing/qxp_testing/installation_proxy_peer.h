// A scripted installation-proxy service for the device simulator: answers Browse, Lookup,
// LookupArchives and the progress requests (Archive, Restore, RemoveArchive, Install, Upgrade,
// Uninstall) from a device's application list, with failures a test chooses.
//
//   auto peer = std::make_shared<InstallationProxyPeer>(apps);
//   spec.apps = apps;
//   spec.services["com.apple.mobile.installation_proxy"] = peer->Service();
//
// The peer runs on the simulator's peer thread and serves one request after another until
// the library closes its end; Requests() may be read from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plistCpp/PlistValue.hpp"
#include "qxp_testing/device_sim.h"

namespace qxp::testing {

struct InstallationProxyScript {
  // Browse: applications per reply. Every reply but the last has "Status"
  // "BrowsingApplications"; the last has "Complete" and carries the last applications too
  // (with no applications, one "Complete" reply with an empty "CurrentList").
  size_t appsPerReply = 2;
  // "Total" of every browse reply: unset gives the number of applications; a set but empty
  // value leaves the key out; anything else is sent as it is (-1, 1e18, a text).
  std::optional<PlistValue> total;
  // Ends the connection once this many replies of one request went out (replies that stop
  // early); -1: never.
  int stopAfterReplies = -1;
  // Commands answered by one reply {"Error": text}, after which the connection ends.
  std::map<std::string, std::string> errors;
  // Commands answered by exactly these replies (of any shape), after which the connection ends.
  std::map<std::string, std::vector<PlistValue>> replies;
  // Commands answered by exactly these bytes, each written as it is (whole messages, a body
  // that is no property list, a length and no body), after which the peer serves the next
  // request as usual.
  std::map<std::string, std::vector<std::string>> rawReplies;
  // Archives reported by LookupArchives, by bundle id; Restore and RemoveArchive need one.
  PlistDictionary archives;
};

class InstallationProxyPeer : public std::enable_shared_from_this<InstallationProxyPeer> {
 public:
  // `apps`: bundle id to attribute dictionary, as DeviceSpec::apps holds them. Make the peer
  // with std::make_shared: each service it gives keeps it alive.
  explicit InstallationProxyPeer(PlistDictionary apps, InstallationProxyScript script = {});

  // A service whose scripted peer is this object.
  ServiceSpec Service();

  // Every request received so far, in order.
  std::vector<PlistValue> Requests() const;

  // Serves requests on the simulator's end until the library closes it or a script ends it.
  void Serve(PeerEnd& end);

 private:
  // Answers one request; false when the connection is to end.
  bool Answer(PeerEnd& end, const PlistDictionary& request);
  // Sends one reply of the current request; false once the script ends the connection.
  bool Reply(PeerEnd& end, const PlistValue& reply, int* sent);
  bool AnswerBrowse(PeerEnd& end, const PlistDictionary& request, int* sent);
  bool AnswerProgress(PeerEnd& end, const std::string& command, const PlistDictionary& request,
                      int* sent);

  const PlistDictionary apps_;
  const InstallationProxyScript script_;
  mutable std::mutex mu_;
  std::vector<PlistValue> requests_;
};

}  // namespace qxp::testing
