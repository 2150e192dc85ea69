// The types the device simulator stores (behind qxp/mobile_device.h): what a simulated device
// is made of, the simulator's end of a service socket, the in-memory AFC file system, one entry
// of the call journal, and the statuses the simulator answers on its own. The simulator's test
// controls (Platform/testing/qxp_testing/device_sim.h) take and give them under the same
// names in qxp::testing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plistCpp/PlistValue.hpp"
#include "qxp/mobile_device.h"

namespace qxp::sim {

// Statuses the simulator answers on its own.
constexpr MDStatus kSimDeviceGone = 0xe8000084;     // detached (or reset) device
constexpr MDStatus kSimNotConnected = 0xe8000058;   // needs AMDeviceConnect first
constexpr MDStatus kSimNoSession = 0xe8000059;      // needs AMDeviceStartSession first
constexpr MDStatus kSimNotPaired = 0xe8000025;      // session on an unpaired device
constexpr MDStatus kSimNoSuchService = 0xe8000022;  // service not among the device's services
constexpr MDStatus kSimBadArgument = 0xe8000003;    // null argument, unknown socket
constexpr MDStatus kSimNoValue = 0xe8000008;        // journal status of an unanswered value read
// The I/O time-out, in seconds, of an AFC connection opened with 0.
constexpr uint32_t kAfcDefaultIOTimeout = 30;
// AFC statuses.
constexpr MDStatus kAfcBadArgument = 7;
constexpr MDStatus kAfcNotDirectory = 4;
constexpr MDStatus kAfcNotFound = 8;
constexpr MDStatus kAfcIsDirectory = 9;
constexpr MDStatus kAfcExists = 16;
constexpr MDStatus kAfcNotEmpty = 33;
// The largest simulated file (held in memory): writes and size changes beyond it answer
// kAfcBadArgument.
constexpr uint64_t kAfcMaxFileSize = 1ull << 30;

// The simulator's end of a service socket. Thread-safe to Abort from another thread.
class PeerEnd {
 public:
  explicit PeerEnd(int fd);
  ~PeerEnd();
  PeerEnd(const PeerEnd&) = delete;
  PeerEnd& operator=(const PeerEnd&) = delete;

  int fd() const { return fd_; }
  // Reads exactly n bytes; false on end of stream or error (what came is in *out).
  bool readExact(size_t n, std::string* out);
  // One message: 4-byte big-endian length, then the body. False on end of stream or error.
  bool readFrame(std::string* body);
  bool writeFrame(const std::string& body);
  // One message holding a property list (either form); false on end of stream, error or a
  // body that does not parse.
  bool readPlist(PlistValue* value);
  // One message holding the value as an XML property list; false when it cannot be written.
  bool writePlist(const PlistValue& value);
  bool writeRaw(const std::string& bytes);
  // Blocks until the library's end has read every byte written so far (or was closed), so
  // that the next write reaches a later receive call: a message arrives in pieces. Busy-waits
  // on the socket's unread count; false when that count cannot be had or this end was
  // aborted or closed meanwhile (a Reset never waits for a library that does not read).
  // Rarely the receive call that read the last bytes is still returning when the next write
  // lands, and takes those bytes too: tests must not count on the pieces' sizes.
  bool waitUntilRead();
  // Everything up to the end of the stream.
  std::string readToEnd();
  void shutdownWrite();
  // Blocks until the library's end is closed; true when no byte came before the end.
  bool readEof();
  // Closes this end (idempotent). Unblocks a peer waiting on it.
  void close();
  // Shuts both directions down without closing (wakes a peer blocked on this end).
  void abort();

 private:
  int fd_;
  std::mutex mu_;
  bool closed_ = false;
  std::atomic<bool> stopped_{false};  // aborted or closed: waitUntilRead gives up
};

// An in-memory AFC file system. Paths are split at "/"; empty and "." components are skipped
// and ".." goes up. Listings give ".", "..", then entries in insertion order.
class AfcTree {
 public:
  AfcTree();
  // Makes the folder and its missing parents.
  void mkdir(const std::string& path);
  // Adds (or replaces) a file, making missing parents; times in nanoseconds since 1970.
  void addFile(const std::string& path, std::string bytes, uint64_t mtimeNs = 0,
               uint64_t birthNs = 0);
  void addSymlink(const std::string& path, const std::string& target);
  // Raw pairs that AFCFileInfoOpen gives after its own ("st_size", "st_blocks", "st_nlink",
  // "st_ifmt", "st_mtime", "st_birthtime", "LinkTarget" for links).
  void setInfo(const std::string& path, std::vector<std::pair<std::string, std::string>> pairs);
  // The pairs of AFCDeviceInfoOpen (default: Model, FSTotalBytes, FSFreeBytes, FSBlockSize).
  void setDeviceInfo(std::vector<std::pair<std::string, std::string>> pairs);
  // Makes `function` ("AFCFileInfoOpen", "AFCFileRefWrite", ...) fail with `status` for this
  // path (file-handle calls use the path the file was opened with). For
  // "AFCOperationCreateSetModTime" the status becomes the operation's result status.
  void failOn(const std::string& function, const std::string& path, MDStatus status);
  // What AFCConnectionCopyLastErrorInfo gives after a failed operation (default: null).
  void setLastErrorInfo(std::optional<PlistDictionary> info);

  bool exists(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  std::optional<std::string> fileBytes(const std::string& path) const;
  std::optional<std::string> linkTarget(const std::string& path) const;
  // True when both paths name one file (a hard link).
  bool sameFile(const std::string& a, const std::string& b) const;
  std::optional<uint64_t> mtimeNs(const std::string& path) const;
  // Sizes of the AFCFileRefWrite calls made on the file, in order.
  std::vector<uint32_t> writeSizes(const std::string& path) const;
  // Entry names of a folder (without "." and ".."), in order.
  std::vector<std::string> list(const std::string& path) const;

  struct Impl;
  std::shared_ptr<Impl> impl;
};

struct ServiceSpec {
  // What AMDeviceStartService answers; a non-zero status gives no socket.
  MDStatus startStatus = 0;
  // Scripted peer: runs on a thread of its own with the simulator's end, which is closed when
  // it returns. Without one the end stays open and idle; DeviceSim::Peer gives it to the test.
  std::function<void(PeerEnd&)> peer;
  // For AFC services: the tree that AFCConnectionOpen on this socket works on.
  std::shared_ptr<AfcTree> afc;
};

struct DeviceSpec {
  // Lockdown values per domain; "" is the default domain.
  std::map<std::string, PlistDictionary> lockdown;
  bool paired = true;
  // What AMDevicePair answers (0 makes the device paired; 0xe800001a: the user must answer).
  MDStatus pairStatus = 0;
  // What AMDeviceValidatePairing answers.
  MDStatus validateStatus = 0;
  std::map<std::string, ServiceSpec> services;
  // Installed applications: bundle identifier to attribute dictionary.
  PlistDictionary apps;
};

// One call made to the framework.
struct Call {
  std::string function;
  AMDeviceRef device = nullptr;  // the device concerned (AFC calls: the service's device)
  std::string argument;          // name, domain/key, path or socket; "" when none
                                 // (AFCConnectionProcessOperation: "path @timeout")
  MDStatus status = 0;           // the answer (AMDeviceIsPaired: its result)
};

}  // namespace qxp::sim

namespace qxp::testing {
using sim::AfcTree;
using sim::Call;
using sim::DeviceSpec;
using sim::kAfcBadArgument;
using sim::kAfcDefaultIOTimeout;
using sim::kAfcExists;
using sim::kAfcIsDirectory;
using sim::kAfcMaxFileSize;
using sim::kAfcNotDirectory;
using sim::kAfcNotEmpty;
using sim::kAfcNotFound;
using sim::kSimBadArgument;
using sim::kSimDeviceGone;
using sim::kSimNoSession;
using sim::kSimNoSuchService;
using sim::kSimNotConnected;
using sim::kSimNotPaired;
using sim::kSimNoValue;
using sim::PeerEnd;
using sim::ServiceSpec;
}  // namespace qxp::testing
