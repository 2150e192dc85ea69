// Reusable device-side peers of the small device services, for ServiceSpec::peer: each speaks
// the service's side over the simulator's socketpair and records what the library sent.
// (The notification proxy needs none: the simulator answers its calls itself.)
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plistCpp/PlistValue.hpp"
#include "qxp_testing/device_sim.h"

namespace qxp::testing {

// What a peer received, in order. Filled on the peer's thread, read on the test's.
class PeerRecord {
 public:
  void add(PlistValue message);
  void finish();
  std::vector<PlistValue> messages() const;
  // Waits until the peer's script has ended (the library closed, or the script ran out);
  // false when that takes longer than `limit`, which only a hung peer does.
  bool waitFinished(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<PlistValue> messages_;
  bool finished_ = false;
};

// Syslog relay: writes each chunk as one piece, waiting until the library has read the last
// one first, so that every chunk reaches a read of its own (a chunk longer than one read
// arrives over several). Then closes when `closeAtEnd` (the record is finished only after the
// close), else waits for the library's close.
ServiceSpec SyslogRelayPeer(std::vector<std::string> chunks, bool closeAtEnd = false,
                            std::shared_ptr<PeerRecord> record = nullptr);

// File relay: records the request, answers with `reply`, then, unless the reply holds
// "Error", writes the archive's pieces one at a time (each read before the next) and closes.
ServiceSpec FileRelayPeer(std::shared_ptr<PeerRecord> record, PlistDictionary reply,
                          std::vector<std::string> archive);

// Springboard services: records every request until the library closes; "getIconState" is
// answered with `iconState`, "getIconPNGData" with {"pngData": the icon} for a known bundle
// identifier and {} otherwise, anything else with {}.
ServiceSpec SpringboardPeer(std::shared_ptr<PeerRecord> record, PlistValue iconState,
                            std::map<std::string, PlistByteArray> icons);

// Diagnostics relay: records the request and answers with `reply`, then waits for the close.
ServiceSpec DiagnosticsRelayPeer(std::shared_ptr<PeerRecord> record, PlistDictionary reply);

// Mobile sync: sends the version exchange ("DLMessageVersionExchange", 300, 100), records
// every message until the library closes, answers the version answer with
// ("DLMessageDeviceReady") and the contacts request with `contactsReply`.
ServiceSpec MobileSyncPeer(std::shared_ptr<PeerRecord> record, PlistValue contactsReply);

}  // namespace qxp::testing
