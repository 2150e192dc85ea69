// A scripted house-arrest service for the device simulator: it answers the container request
// that comes first on the service socket, then leaves the socket to the AFC connection that
// the library opens on it (the simulator's AFC runs on the tree of the service).
//
//   HouseArrestPeer peer({"com.example.app"});
//   spec.services["com.apple.mobile.house_arrest"] = peer.service(tree);
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plistCpp/PlistValue.hpp"
#include "qxp_testing/device_sim.h"

namespace qxp::testing {

class HouseArrestPeer {
 public:
  // Identifiers that have a container. A "VendContainer" request for one of them is answered
  // {"Status": "Complete"}; any other request (another command, an unknown or missing
  // identifier) {"Error": "ApplicationLookupFailed"} (or "InvalidCommand").
  explicit HouseArrestPeer(std::set<std::string> containers);

  // The service entry: this peer on the socket, `tree` behind the AFC connection. Every start
  // of the service runs the script anew; all of them share this object's settings and log.
  ServiceSpec service(std::shared_ptr<AfcTree> tree) const;

  // Answers every later request with `reply` instead.
  void replyWith(PlistDictionary reply);
  // Closes the socket after reading the request, without a reply.
  void closeWithoutReply();

  // The requests read so far, in order (a body that did not parse is not listed).
  std::vector<PlistValue> requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qxp::testing
