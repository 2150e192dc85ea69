// Scripted house-arrest service (qxp_testing/house_arrest_peer.h).
#include "qxp_testing/house_arrest_peer.h"

#include <mutex>

namespace qxp::testing {

// The peer closure from service() holds this state through a shared_ptr, so settings and log
// outlive the HouseArrestPeer object itself. The fields may be touched from the test's thread and
// while a peer runs, so they are read and written under mu.
struct HouseArrestPeer::State {
  mutable std::mutex mu;
  std::set<std::string> containers;
  std::optional<PlistDictionary> fixedReply;
  bool silent = false;
  std::vector<PlistValue> requests;

  // The caller holds mu. A pointer any_cast yields null on a type mismatch, so a request that is
  // no dictionary or a command that is no string ends as InvalidCommand. The command is checked
  // before the identifier.
  PlistDictionary answer(const PlistValue& request) const {
    const auto* dict = boost::any_cast<PlistDictionary>(&request);
    const std::string* command = nullptr;
    const std::string* identifier = nullptr;
    if (dict) {
      auto c = dict->find("Command");
      if (c != dict->end()) command = boost::any_cast<std::string>(&c->second);
      auto i = dict->find("Identifier");
      if (i != dict->end()) identifier = boost::any_cast<std::string>(&i->second);
    }
    if (!command || *command != "VendContainer")
      return PlistDictionary{{"Error", std::string("InvalidCommand")}};
    if (!identifier || !containers.count(*identifier))
      return PlistDictionary{{"Error", std::string("ApplicationLookupFailed")}};
    return PlistDictionary{{"Status", std::string("Complete")}};
  }
};

HouseArrestPeer::HouseArrestPeer(std::set<std::string> containers)
    : state_(std::make_shared<State>()) {
  state_->containers = std::move(containers);
}

ServiceSpec HouseArrestPeer::service(std::shared_ptr<AfcTree> tree) const {
  ServiceSpec spec;
  spec.afc = std::move(tree);
  std::shared_ptr<State> state = state_;
  spec.peer = [state](PeerEnd& end) {
    PlistValue request;
    if (!end.readPlist(&request)) return;
    PlistDictionary reply;
    {
      // The request is logged before silent is tested, so closeWithoutReply() still leaves it in
      // requests(). The lock ends before writePlist, so a slow write cannot block the test's
      // calls.
      std::lock_guard<std::mutex> lock(state->mu);
      state->requests.push_back(request);
      if (state->silent) return;
      reply = state->fixedReply ? *state->fixedReply : state->answer(request);
    }
    if (!end.writePlist(reply)) return;
    // The socket now carries AFC: hold it until the library closes its end (or a Reset).
    end.readEof();
  };
  return spec;
}

void HouseArrestPeer::replyWith(PlistDictionary reply) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->fixedReply = std::move(reply);
}

// Takes precedence over replyWith(), and nothing here sets silent back.
void HouseArrestPeer::closeWithoutReply() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->silent = true;
}

std::vector<PlistValue> HouseArrestPeer::requests() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->requests;
}

}  // namespace qxp::testing
