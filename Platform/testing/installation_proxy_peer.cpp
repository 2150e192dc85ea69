// The scripted installation-proxy service (qxp_testing/installation_proxy_peer.h).
#include "qxp_testing/installation_proxy_peer.h"

#include <algorithm>

#include <boost/any.hpp>

#include "sim/mobile_device_sim_state.h"

namespace qxp::testing {
namespace {

// Null means either a missing key or a value of another type. The result points into dict, so it
// must not outlive it.
template <class T>
const T* Get(const PlistDictionary& dict, const std::string& key) {
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : boost::any_cast<T>(&it->second);
}

// The attributes the request asks for ("ClientOptions" / "ReturnAttributes"), all without.
PlistValue Filtered(const PlistValue& attributes, const PlistDictionary& request) {
  // The attributes go back unchanged when they are no dictionary or when the request names no
  // ReturnAttributes array.
  const auto* dict = boost::any_cast<PlistDictionary>(&attributes);
  const auto* options = Get<PlistDictionary>(request, "ClientOptions");
  const auto* wanted = options ? Get<PlistArray>(*options, "ReturnAttributes") : nullptr;
  if (!dict || !wanted) return attributes;
  return sim::KeepAttributes(*dict, *wanted);
}

// The status a progress request reports before "Complete".
const std::map<std::string, std::string>& ProgressStatus() {
  // The keys also decide which commands Answer hands to AnswerProgress.
  static const std::map<std::string, std::string> statuses = {
      {"Archive", "ArchivingApplication"},  {"Restore", "RestoringApplication"},
      {"RemoveArchive", "RemovingArchive"}, {"Install", "InstallingApplication"},
      {"Upgrade", "InstallingApplication"}, {"Uninstall", "RemovingApplication"}};
  return statuses;
}

PlistDictionary ErrorReply(const std::string& error) {
  return PlistDictionary{{"Error", std::string(error)}};
}

}  // namespace

InstallationProxyPeer::InstallationProxyPeer(PlistDictionary apps, InstallationProxyScript script)
    : apps_(std::move(apps)), script_(std::move(script)) {}

ServiceSpec InstallationProxyPeer::Service() {
  ServiceSpec spec;
  // shared_from_this() needs an existing shared_ptr owner and throws std::bad_weak_ptr without
  // one. The closure's copy keeps the peer alive while the service can still run.
  auto self = shared_from_this();
  spec.peer = [self](PeerEnd& end) { self->Serve(end); };
  return spec;
}

std::vector<PlistValue> InstallationProxyPeer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

// Each request is logged before it is examined, so one that is no dictionary still shows in
// Requests() although it ends the connection. Only requests_ needs mu_, since apps_ and script_
// are const.
void InstallationProxyPeer::Serve(PeerEnd& end) {
  for (;;) {
    PlistValue request;
    if (!end.readPlist(&request)) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(request);
    }
    const auto* dict = boost::any_cast<PlistDictionary>(&request);
    if (!dict || !Answer(end, *dict)) return;
  }
}

// The count rises only after a successful write, and the limit is tested afterwards: with
// stopAfterReplies at 1 the first reply goes out and the result is already false. A limit of 0
// also lets that one reply through.
bool InstallationProxyPeer::Reply(PeerEnd& end, const PlistValue& reply, int* sent) {
  if (!end.writePlist(reply)) return false;
  ++*sent;
  return script_.stopAfterReplies < 0 || *sent < script_.stopAfterReplies;
}

// Scripted behaviour wins over the built-in answers, in the order errors, replies, rawReplies; a
// command listed in two of them uses the earlier.
bool InstallationProxyPeer::Answer(PeerEnd& end, const PlistDictionary& request) {
  const auto* commandValue = Get<std::string>(request, "Command");
  const std::string command = commandValue ? *commandValue : "";
  // Starts at zero for each request, so stopAfterReplies counts replies per request, not per
  // connection.
  int sent = 0;
  auto error = script_.errors.find(command);
  if (error != script_.errors.end()) {
    Reply(end, ErrorReply(error->second), &sent);
    return false;
  }
  auto scripted = script_.replies.find(command);
  if (scripted != script_.replies.end()) {
    for (const PlistValue& reply : scripted->second)
      if (!Reply(end, reply, &sent)) break;
    return false;
  }
  auto raw = script_.rawReplies.find(command);
  if (raw != script_.rawReplies.end()) {
    // Raw messages bypass Reply, so stopAfterReplies does not apply to them.
    for (const std::string& bytes : raw->second)
      if (!end.writeRaw(bytes)) return false;
    return true;
  }
  if (command == "Browse") return AnswerBrowse(end, request, &sent);
  if (command == "Lookup") {
    const auto* options = Get<PlistDictionary>(request, "ClientOptions");
    const auto* type = options ? Get<std::string>(*options, "ApplicationType") : nullptr;
    PlistDictionary found;
    for (const auto& [bundle, attributes] : apps_) {
      const auto* dict = boost::any_cast<PlistDictionary>(&attributes);
      const auto* appType = dict ? Get<std::string>(*dict, "ApplicationType") : nullptr;
      // Without a requested type, or with "Any", every application matches. Otherwise an
      // application that has no type of its own is left out.
      if (!type || *type == "Any" || (appType && *appType == *type))
        found[bundle] = Filtered(attributes, request);
    }
    return Reply(end, PlistDictionary{{"LookupResult", found}, {"Status", std::string("Complete")}},
                 &sent);
  }
  if (command == "LookupArchives")
    return Reply(
        end,
        PlistDictionary{{"LookupResult", script_.archives}, {"Status", std::string("Complete")}},
        &sent);
  if (ProgressStatus().count(command)) return AnswerProgress(end, command, request, &sent);
  Reply(end, ErrorReply("UnknownCommand"), &sent);
  return false;
}

bool InstallationProxyPeer::AnswerBrowse(PeerEnd& end, const PlistDictionary& request, int* sent) {
  PlistArray all;
  for (const auto& entry : apps_) all.push_back(Filtered(entry.second, request));
  // A page size of zero would never advance next and the loop would not end, so it counts as one.
  const size_t per = script_.appsPerReply ? script_.appsPerReply : 1;
  size_t next = 0;
  // The test comes last so that an empty list still produces one "Complete" reply. With five
  // applications and two per reply, the indexes are 0, 2 and 4, the amounts 2, 2 and 1, and only
  // the third says "Complete".
  do {
    size_t count = std::min(per, all.size() - next);
    bool last = next + count >= all.size();
    PlistDictionary reply{
        {"Status", std::string(last ? "Complete" : "BrowsingApplications")},
        {"CurrentList", PlistArray(all.begin() + next, all.begin() + next + count)},
        {"CurrentIndex", static_cast<long long>(next)},
        {"CurrentAmount", static_cast<long long>(count)}};
    if (!script_.total) {
      reply["Total"] = static_cast<long long>(all.size());
    } else if (!script_.total->empty()) {
      reply["Total"] = *script_.total;
    }
    next += count;
    if (!Reply(end, reply, sent)) return false;
  } while (next < all.size());
  return true;
}

// Checks what the command depends on, then sends progress and completion. It only simulates: apps_
// and the archives stay as they were, so an installed application does not appear in a later
// Browse.
bool InstallationProxyPeer::AnswerProgress(PeerEnd& end, const std::string& command,
                                           const PlistDictionary& request, int* sent) {
  const auto* bundle = Get<std::string>(request, "ApplicationIdentifier");
  const auto* package = Get<std::string>(request, "PackagePath");
  // Install needs just a package path, Restore and RemoveArchive a listed archive, Archive and
  // Uninstall a listed application, and Upgrade both a listed application and a package path.
  bool known = true;
  if (command == "Install") {
    known = package != nullptr;
  } else if (command == "Restore" || command == "RemoveArchive") {
    known = bundle && script_.archives.count(*bundle);
  } else {
    known = bundle && apps_.count(*bundle) && (command != "Upgrade" || package);
  }
  if (!known) {
    Reply(end, ErrorReply("APIInternalError"), sent);
    return false;
  }
  // A full run is three replies: 10, 60, then "Complete". With stopAfterReplies at 2 the
  // connection ends after 60 and the library never sees "Complete". The at() lookup cannot throw,
  // because Answer has already found the command in the map.
  for (long long percent : {10LL, 60LL}) {
    PlistDictionary progress{{"Status", ProgressStatus().at(command)},
                             {"PercentComplete", percent}};
    if (!Reply(end, progress, sent)) return false;
  }
  return Reply(end, PlistDictionary{{"Status", std::string("Complete")}}, sent);
}

}  // namespace qxp::testing
