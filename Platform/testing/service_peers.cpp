// Reusable peers of the small device services (qxp_testing/service_peers.h).
#include "qxp_testing/service_peers.h"

#include <boost/any.hpp>

namespace qxp::testing {

void PeerRecord::add(PlistValue message) {
  std::lock_guard<std::mutex> lock(mu_);
  messages_.push_back(std::move(message));
}

void PeerRecord::finish() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
  }
  cv_.notify_all();
}

std::vector<PlistValue> PeerRecord::messages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return messages_;
}

bool PeerRecord::waitFinished(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, limit, [this] { return finished_; });
}

namespace {

// Marks the record finished when the script ends, however it ends.
struct FinishOnExit {
  std::shared_ptr<PeerRecord> record;
  ~FinishOnExit() {
    if (record) record->finish();
  }
};

std::string TextAt(const PlistValue& message, const std::string& key) {
  const auto* dict = boost::any_cast<PlistDictionary>(&message);
  if (!dict) return "";
  auto it = dict->find(key);
  if (it == dict->end()) return "";
  const auto* text = boost::any_cast<std::string>(&it->second);
  return text ? *text : "";
}

std::string FirstText(const PlistValue& message) {
  const auto* list = boost::any_cast<PlistArray>(&message);
  if (!list || list->empty()) return "";
  const auto* text = boost::any_cast<std::string>(&list->front());
  return text ? *text : "";
}

}  // namespace

ServiceSpec SyslogRelayPeer(std::vector<std::string> chunks, bool closeAtEnd,
                            std::shared_ptr<PeerRecord> record) {
  ServiceSpec spec;
  spec.peer = [chunks, closeAtEnd, record](PeerEnd& end) {
    FinishOnExit done{record};
    for (const std::string& chunk : chunks) {
      if (!end.writeRaw(chunk) || !end.waitUntilRead()) return;
    }
    if (closeAtEnd)
      end.close();  // before the record says finished, so the library can see the end then
    else
      end.readEof();
  };
  return spec;
}

ServiceSpec FileRelayPeer(std::shared_ptr<PeerRecord> record, PlistDictionary reply,
                          std::vector<std::string> archive) {
  ServiceSpec spec;
  spec.peer = [record, reply, archive](PeerEnd& end) {
    FinishOnExit done{record};
    PlistValue request;
    if (!end.readPlist(&request)) return;
    record->add(request);
    if (!end.writePlist(reply) || !end.waitUntilRead()) return;
    if (reply.count("Error")) {
      end.readEof();
      return;
    }
    for (const std::string& piece : archive) {
      if (!end.writeRaw(piece) || !end.waitUntilRead()) return;
    }
  };
  return spec;
}

ServiceSpec SpringboardPeer(std::shared_ptr<PeerRecord> record, PlistValue iconState,
                            std::map<std::string, PlistByteArray> icons) {
  ServiceSpec spec;
  spec.peer = [record, iconState, icons](PeerEnd& end) {
    FinishOnExit done{record};
    PlistValue request;
    while (end.readPlist(&request)) {
      record->add(request);
      const std::string command = TextAt(request, "command");
      PlistValue reply = PlistDictionary{};
      if (command == "getIconState") {
        reply = iconState;
      } else if (command == "getIconPNGData") {
        auto icon = icons.find(TextAt(request, "bundleId"));
        if (icon != icons.end()) reply = PlistDictionary{{"pngData", icon->second}};
      }
      if (!end.writePlist(reply)) return;
    }
  };
  return spec;
}

ServiceSpec DiagnosticsRelayPeer(std::shared_ptr<PeerRecord> record, PlistDictionary reply) {
  ServiceSpec spec;
  spec.peer = [record, reply](PeerEnd& end) {
    FinishOnExit done{record};
    PlistValue request;
    if (!end.readPlist(&request)) return;
    record->add(request);
    if (!end.writePlist(reply)) return;
    end.readEof();
  };
  return spec;
}

ServiceSpec MobileSyncPeer(std::shared_ptr<PeerRecord> record, PlistValue contactsReply) {
  ServiceSpec spec;
  spec.peer = [record, contactsReply](PeerEnd& end) {
    FinishOnExit done{record};
    if (!end.writePlist(PlistArray{std::string("DLMessageVersionExchange"), 300LL, 100LL})) return;
    PlistValue message;
    while (end.readPlist(&message)) {
      record->add(message);
      const std::string kind = FirstText(message);
      if (kind == "DLMessageVersionExchange") {
        if (!end.writePlist(PlistArray{std::string("DLMessageDeviceReady")})) return;
      } else if (kind == "DLMessageProcessMessage") {
        if (!end.writePlist(contactsReply)) return;
      }
    }
  };
  return spec;
}

}  // namespace qxp::testing
