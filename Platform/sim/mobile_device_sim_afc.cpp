// Device simulator: AFC connections on an in-memory file tree (no wire protocol; the socket
// only names the service whose tree is used).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/mobile_device_sim_state.h"

namespace qxp {

// State behind one AFCConnectionRef. AFCConnectionOpen creates it for a service socket and
// registers it in Connections(); AFCConnectionClose unregisters and deletes it, which drops its
// open files too. It shares ownership of the tree, so connections to the same service see each
// other's changes at once.
struct afc_connection {
  std::shared_ptr<testing::AfcTree> tree;
  // Expired after a Reset; broken after a detach that breaks services: the device is gone.
  std::weak_ptr<sim::ServiceState> service;
  AMDeviceRef device = nullptr;
  int32_t socket = -1;
  uint32_t timeout = 0;
  // Holds the file's data rather than its node, so a handle keeps working after its path is
  // removed, renamed or replaced. `path` stays the name given at open time; the journal and the
  // per-path failure rules go by it even after a rename.
  struct OpenFile {
    std::shared_ptr<sim::AfcFileData> data;
    std::string path;
    // 1 reads, 2 creates or truncates and writes, 3 reads and writes an existing file.
    // AFCFileRefOpen refuses other values.
    uint64_t mode = 0;
    // May lie past the end of the data: a read there gives 0 bytes, and a write fills the gap with
    // zeros.
    uint64_t position = 0;
  };
  std::map<AFCFileRef, OpenFile> files;
  // Counts up from 1, so 0 is not a handle and the number of a closed file is not reused. Numbers
  // are per connection: two connections can both have a file 1.
  AFCFileRef nextFile = 1;
  // Set by the first failing call on this connection and not cleared afterwards.
  // AFCConnectionCopyLastErrorInfo returns nothing until it is set.
  bool hadFailure = false;
};

// A snapshot of key/value pairs, used for both device and file info. It owns its strings and does
// not refer to the connection, so it can be read and closed after the connection is gone.
struct afc_dictionary {
  AMDeviceRef device = nullptr;
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t next = 0;
};

// A snapshot of a folder's names taken at open time; entries added or removed later do not show up
// in it.
struct afc_directory {
  std::vector<std::string> names;
  size_t next = 0;
};

// A request that is created first, applied later by AFCConnectionProcessOperation and then asked
// for its result. Processing does not consume it; the caller must still release it.
struct afc_operation {
  std::string path;
  uint64_t nanoseconds = 0;
  void* context = nullptr;
  bool processed = false;
  // Not reported as it stands: AFCOperationGetResultStatus reads it once `processed` is set, and
  // by then it has been overwritten.
  MDStatus result = 1;
};

namespace sim {

// Linear search in insertion order, which is also the order listings show. Names are compared
// exactly, including case.
std::shared_ptr<AfcNode> AfcNode::child(const std::string& name) const {
  for (const auto& [n, node] : children)
    if (n == name) return node;
  return nullptr;
}

// Drops the entry, not necessarily the node: a caller that still holds the shared pointer can put
// it back under another name, as AFCRenamePath does.
void AfcNode::removeChild(const std::string& name) {
  children.erase(std::remove_if(children.begin(), children.end(),
                                [&](const auto& c) { return c.first == name; }),
                 children.end());
}

// Brings a path to its plain components by text alone, without looking at the tree: "/a//b/../c/"
// gives {"a", "c"}. Because ".." cancels the name before it, "/link/.." means "/" and not the
// parent of the link's target.
std::vector<std::string> SplitAfcPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // `<=` gives an empty path, or one ending in a slash, a last round with an empty part, which is
  // then skipped.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      // At the root ".." has nothing to cancel and is ignored, so a path cannot climb out of the
      // tree.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

namespace {

// Live objects handed out; a stale or foreign pointer is refused without being read.
std::set<afc_connection*>& Connections() {
  // Allocated once and not freed, so the set stays usable while other static objects are destroyed
  // at exit.
  static auto* s = new std::set<afc_connection*>;
  return *s;
}
std::set<afc_dictionary*>& Iterators() {
  static auto* s = new std::set<afc_dictionary*>;
  return *s;
}
std::set<afc_directory*>& Directories() {
  static auto* s = new std::set<afc_directory*>;
  return *s;
}
std::set<afc_operation*>& Operations() {
  static auto* s = new std::set<afc_operation*>;
  return *s;
}

// Counterpart of SplitAfcPath. Joining the split parts gives one normal form, so "a/b/" and
// "/a/./b" both become "/a/b"; no parts give "/".
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace
}  // namespace sim

// AfcTree::Impl is the tree's root; everything runs under the registry lock.
struct sim::AfcTree::Impl {
  // A default-constructed AfcNode must be a folder: find() gives up at once on a root of another
  // kind, and makeDirs and AFCDirectoryCreate rely on the same default.
  std::shared_ptr<sim::AfcNode> root = std::make_shared<sim::AfcNode>();
  std::vector<std::pair<std::string, std::string>> deviceInfo = {{"Model", "iPhone10,3"},
                                                                 {"FSTotalBytes", "63989469184"},
                                                                 {"FSFreeBytes", "20485570560"},
                                                                 {"FSBlockSize", "4096"}};
  // Status to report, keyed by function name and normalized path. Filled by failOn, looked up by
  // failure().
  std::map<std::pair<std::string, std::string>, MDStatus> failures;
  std::optional<PlistDictionary> lastErrorInfo;

  // The node at path; links in the middle are followed, the last one only when `follow`.
  std::shared_ptr<sim::AfcNode> find(const std::string& path, bool follow, int depth = 0) const {
    // Each link followed adds a level of recursion, so a link that leads back to itself ends here
    // as "not found" instead of recursing without end.
    if (depth > 8) return nullptr;
    auto parts = sim::SplitAfcPath(path);
    std::shared_ptr<sim::AfcNode> node = root;
    std::vector<std::string> walked;
    for (size_t i = 0; i < parts.size(); ++i) {
      // Components are left but the current node is a file, so nothing can lie below it.
      if (node->kind != sim::AfcNode::kDir) return nullptr;
      auto next = node->child(parts[i]);
      if (!next) return nullptr;
      // With `follow` false a link in last place is returned as the link itself, which is what
      // remove, rename and info need.
      if (next->kind == sim::AfcNode::kLink && (i + 1 < parts.size() || follow)) {
        std::string target = next->linkTarget;
        // A relative target starts from the folder that holds the link: "../x" in a link at /a/b/l
        // becomes "/a/b/../x", which splits to /a/x. At the root the join yields "//x", where the
        // empty part does no harm.
        if (target.empty() || target[0] != '/') target = sim::Join(walked) + "/" + target;
        next = find(target, true, depth + 1);
        if (!next) return nullptr;
      }
      // Records the name as written in the path, not the link's target. A later relative link is
      // then resolved from this spelling, and links in it are followed again.
      walked.push_back(parts[i]);
      node = next;
    }
    return node;
  }

  // The folder that would hold path and the last component; null folder when missing.
  std::pair<std::shared_ptr<sim::AfcNode>, std::string> parentOf(const std::string& path) const {
    auto parts = sim::SplitAfcPath(path);
    // The root has no parent, so calls that need one report "not found" for "/".
    if (parts.empty()) return {nullptr, ""};
    std::string name = parts.back();
    parts.pop_back();
    // Links on the way to the parent are followed, the last one included. The result can be a
    // file, so callers that add an entry check for a folder first.
    auto parent = find(sim::Join(parts), true);
    return {parent, name};
  }

  // Normalizes the path just as failOn does, so a rule set for "/a/b" also matches a call with
  // "a//b/". Links are not resolved: a rule on a file is not triggered through a link to it.
  std::optional<MDStatus> failure(const std::string& function, const std::string& path) const {
    auto it = failures.find({function, sim::Join(sim::SplitAfcPath(path))});
    if (it == failures.end()) return std::nullopt;
    return it->second;
  }

  // Creates the missing folders and returns the last one; an empty path returns the root. Names
  // are taken literally and links are not followed, unlike in find().
  std::shared_ptr<sim::AfcNode> makeDirs(const std::string& path) {
    auto node = root;
    for (const auto& part : sim::SplitAfcPath(path)) {
      auto next = node->child(part);
      if (!next) {
        next = std::make_shared<sim::AfcNode>();
        node->children.emplace_back(part, next);
      }
      node = next;
    }
    return node;
  }
};

namespace {

using sim::R;
using sim::Record;
using Lock = std::lock_guard<std::recursive_mutex>;

// Lets null C strings reach the journal and the failure lookup as empty text. Callers still test
// the raw pointer to refuse null.
std::string Text(const char* s) { return s ? s : ""; }

// Looks up the pointer value alone, so `c` is not dereferenced. It must come before any use of a
// connection's fields.
afc_connection* Live(AFCConnectionRef c) { return c && sim::Connections().count(c) ? c : nullptr; }

// A live connection whose device was pulled or forgotten by a Reset.
bool Gone(AFCConnectionRef c) {
  // Dereferences the connection, so callers check Live first. The weak pointer does not keep the
  // service alive, which is how its removal becomes visible here.
  auto service = c->service.lock();
  return !service || service->broken;
}

// Common start of a connection call: injected status, stale connection, gone device, tree
// failure rule.
std::optional<MDStatus> Precheck(const char* function, AFCConnectionRef connection,
                                 const std::string& path) {
  // The order decides which status wins: an injected one comes even before the connection is
  // checked, a stale connection hides a missing device, and the path rule comes last because it
  // needs the tree.
  if (auto s = sim::Injected(function)) return s;
  if (!Live(connection)) return testing::kAfcBadArgument;
  if (Gone(connection)) return testing::kSimDeviceGone;
  if (auto s = connection->tree->impl->failure(function, path)) return s;
  return std::nullopt;
}

// Null for a stale connection, so calls can still be journaled when the handle is bad.
AMDeviceRef DeviceOf(AFCConnectionRef c) { return Live(c) ? c->device : nullptr; }

// Common end of a connection call: marks the connection as having failed, journals the call and
// hands back what Record returns. Live is checked again because the failure being reported may be
// that the connection is stale.
MDStatus Done(const char* function, AFCConnectionRef c, const std::string& argument,
              MDStatus status) {
  if (status != 0 && Live(c)) c->hadFailure = true;
  return Record(function, DeviceOf(c), argument, status);
}

// Builds the pairs AFCFileInfoOpen hands out, all as decimal or plain text. The node is described
// as it is; a link is not followed.
std::vector<std::pair<std::string, std::string>> InfoPairs(const sim::AfcNode& node) {
  std::vector<std::pair<std::string, std::string>> pairs;
  uint64_t size = 0, mtime = node.mtimeNs, birth = node.birthNs;
  const char* kind = "S_IFDIR";
  if (node.kind == sim::AfcNode::kFile) {
    size = node.file->bytes.size();
    // Files keep times in the shared data, so all hard links to one file show the same values.
    // Folders and links keep them in the node.
    mtime = node.file->mtimeNs;
    birth = node.file->birthNs;
    kind = "S_IFREG";
  } else if (node.kind == sim::AfcNode::kLink) {
    size = node.linkTarget.size();
    kind = "S_IFLNK";
  } else {
    // A folder's size grows with its entries: with 3 children it is 68 + 34 * 3 = 170, which gives
    // 1 block and a link count of 5.
    size = 68 + 34 * node.children.size();
  }
  pairs.emplace_back("st_size", std::to_string(size));
  // Rounds up to whole 512-byte blocks: 0 bytes give 0, 512 give 1 and 513 give 2.
  pairs.emplace_back("st_blocks", std::to_string((size + 511) / 512));
  pairs.emplace_back(
      "st_nlink", std::to_string(node.kind == sim::AfcNode::kDir ? 2 + node.children.size() : 1));
  pairs.emplace_back("st_ifmt", kind);
  pairs.emplace_back("st_mtime", std::to_string(mtime));
  pairs.emplace_back("st_birthtime", std::to_string(birth));
  if (node.kind == sim::AfcNode::kLink) pairs.emplace_back("LinkTarget", node.linkTarget);
  // Pairs from setInfo are appended, not merged: a key that repeats one from above is listed
  // twice, the built-in value first.
  for (const auto& p : node.extraInfo) pairs.push_back(p);
  return pairs;
}

}  // namespace

// Turns a started service's socket into a connection. The device is looked up before any check so
// that refused calls are journaled with it too; for an unknown socket it is null.
MDStatus AFCConnectionOpen(int32_t socket, uint32_t ioTimeout, AFCConnectionRef* connection) {
  Lock lock(R().mu);
  auto it = R().services.find(socket);
  AMDeviceRef device = it == R().services.end() ? nullptr : it->second->device;
  std::string argument = std::to_string(socket);
  if (auto s = sim::Injected("AFCConnectionOpen"))
    return Record("AFCConnectionOpen", device, argument, *s);
  // The end() test has to precede the reads through `it`. A socket whose service has no tree, or
  // that has been closed, is refused as a bad argument.
  if (!connection || it == R().services.end() || !it->second->afc || it->second->closes > 0)
    return Record("AFCConnectionOpen", device, argument, testing::kAfcBadArgument);
  if (it->second->broken)
    return Record("AFCConnectionOpen", device, argument, testing::kSimDeviceGone);
  auto* c = new afc_connection;
  c->tree = it->second->afc;
  c->service = it->second;
  c->device = device;
  c->socket = socket;
  // 0 asks for the default, and AFCConnectionGetIOTimeout then reports that default rather than 0.
  c->timeout = ioTimeout != 0 ? ioTimeout : testing::kAfcDefaultIOTimeout;
  sim::Connections().insert(c);
  *connection = c;
  return Record("AFCConnectionOpen", device, argument, 0);
}

// Iterators, directories and operations are not owned by the connection and must be closed on
// their own.
MDStatus AFCConnectionClose(AFCConnectionRef connection) {
  Lock lock(R().mu);
  // Read before the delete, since the journal entry is written afterwards.
  AMDeviceRef device = DeviceOf(connection);
  if (!Live(connection)) return Record("AFCConnectionClose", device, "", testing::kAfcBadArgument);
  sim::Connections().erase(connection);
  delete connection;
  // Checked after the delete: an injected failure changes the reported status, but the connection
  // is gone either way and must not be closed again.
  if (auto s = sim::Injected("AFCConnectionClose"))
    return Record("AFCConnectionClose", device, "", *s);
  return Record("AFCConnectionClose", device, "", 0);
}

uint32_t AFCConnectionGetIOTimeout(AFCConnectionRef connection) {
  Lock lock(R().mu);
  // A stale connection gives 0, which no live one does unless the default itself is 0.
  uint32_t t = Live(connection) ? connection->timeout : 0;
  Record("AFCConnectionGetIOTimeout", DeviceOf(connection), "", 0);
  return t;
}

// Touches no tree and needs no connection; whether the path exists is found out during processing.
// There is no status to return, so an injected failure shows up as a null result.
AFCOperationRef AFCOperationCreateSetModTime(void* allocator, const char* path,
                                             uint64_t nanoseconds, void* context) {
  Lock lock(R().mu);
  if (sim::Injected("AFCOperationCreateSetModTime") || !path) {
    Record("AFCOperationCreateSetModTime", nullptr, Text(path), testing::kAfcBadArgument);
    return nullptr;
  }
  auto* op = new afc_operation;
  op->path = path;
  op->nanoseconds = nanoseconds;
  op->context = context;
  sim::Operations().insert(op);
  Record("AFCOperationCreateSetModTime", nullptr, path, 0);
  return op;
}

// Two results are kept apart. The return value says whether the request could be processed at all;
// what became of the time change is stored in the operation, so a missing path gives 0 here and
// kAfcNotFound from AFCOperationGetResultStatus.
MDStatus AFCConnectionProcessOperation(AFCConnectionRef connection, AFCOperationRef operation,
                                       double timeout) {
  Lock lock(R().mu);
  // Fetched before Precheck because the per-path rule needs it. An unknown operation gives an
  // empty path and is refused further down.
  std::string path = operation && sim::Operations().count(operation) ? operation->path : "";
  // The journal shows the time-out the caller passed.
  char shown[32];
  snprintf(shown, sizeof shown, " @%g", timeout);
  // A time-out of 0.5 on /a shows as "/a @0.5".
  std::string argument = path + shown;
  if (auto s = Precheck("AFCConnectionProcessOperation", connection, path))
    return Done("AFCConnectionProcessOperation", connection, argument, *s);
  if (!operation || !sim::Operations().count(operation))
    return Done("AFCConnectionProcessOperation", connection, argument, testing::kAfcBadArgument);
  auto& tree = *connection->tree->impl;
  operation->processed = true;
  // A rule under the creating function's name makes the operation fail, while one under
  // AFCConnectionProcessOperation makes the call itself fail.
  if (auto s = tree.failure("AFCOperationCreateSetModTime", path)) {
    operation->result = *s;
  } else if (auto node = tree.find(path, false)) {
    if (node->kind == sim::AfcNode::kFile)
      node->file->mtimeNs = operation->nanoseconds;
    else
      node->mtimeNs = operation->nanoseconds;
    operation->result = 0;
  } else {
    operation->result = testing::kAfcNotFound;
  }
  // Done is given 0 below and would not note the failure, so it is marked here.
  if (operation->result != 0) connection->hadFailure = true;
  return Done("AFCConnectionProcessOperation", connection, argument, 0);
}

MDStatus AFCOperationGetResultStatus(AFCOperationRef operation) {
  Lock lock(R().mu);
  // An operation that was not processed, or whose processing was refused up front, has no result
  // yet and counts as a bad argument.
  MDStatus s = operation && sim::Operations().count(operation) && operation->processed
                   ? operation->result
                   : testing::kAfcBadArgument;
  if (auto injected = sim::Injected("AFCOperationGetResultStatus")) s = *injected;
  Record("AFCOperationGetResultStatus", nullptr, "", s);
  return s;
}

void AFCOperationRelease(AFCOperationRef operation) {
  Lock lock(R().mu);
  Record("AFCOperationRelease", nullptr, "", 0);
  // Releasing null or an unknown operation does nothing beyond the journal entry.
  if (operation && sim::Operations().erase(operation)) delete operation;
}

// Returns a copy owned by the caller, or null when the connection is stale, has had no failure, or
// no info was set on the tree. The info belongs to the tree and is not tied to the particular call
// that failed.
std::unique_ptr<PlistDictionary> AFCConnectionCopyLastErrorInfo(AFCConnectionRef connection) {
  Lock lock(R().mu);
  Record("AFCConnectionCopyLastErrorInfo", DeviceOf(connection), "", 0);
  if (!Live(connection) || !connection->hadFailure ||
      sim::Injected("AFCConnectionCopyLastErrorInfo"))
    return nullptr;
  const auto& info = connection->tree->impl->lastErrorInfo;
  return info ? std::make_unique<PlistDictionary>(*info) : nullptr;
}

MDStatus AFCDeviceInfoOpen(AFCConnectionRef connection, AFCIteratorRef* iterator) {
  Lock lock(R().mu);
  // Without a path of its own the call is matched under "", which normalizes to "/"; a failOn rule
  // for it must name the root.
  if (auto s = Precheck("AFCDeviceInfoOpen", connection, ""))
    return Done("AFCDeviceInfoOpen", connection, "", *s);
  if (!iterator) return Done("AFCDeviceInfoOpen", connection, "", testing::kAfcBadArgument);
  auto* it = new afc_dictionary;
  it->device = connection->device;
  // Copied, so a later setDeviceInfo does not disturb an iterator being read.
  it->pairs = connection->tree->impl->deviceInfo;
  sim::Iterators().insert(it);
  *iterator = it;
  return Done("AFCDeviceInfoOpen", connection, "", 0);
}

MDStatus AFCFileInfoOpen(AFCConnectionRef connection, const char* path, AFCIteratorRef* iterator) {
  Lock lock(R().mu);
  std::string p = Text(path);
  if (auto s = Precheck("AFCFileInfoOpen", connection, p))
    return Done("AFCFileInfoOpen", connection, p, *s);
  if (!path || !iterator) return Done("AFCFileInfoOpen", connection, p, testing::kAfcBadArgument);
  // Not followed at the end, so a link reports S_IFLNK and its LinkTarget, even when it leads
  // nowhere.
  auto node = connection->tree->impl->find(p, false);
  if (!node) return Done("AFCFileInfoOpen", connection, p, testing::kAfcNotFound);
  auto* it = new afc_dictionary;
  it->device = connection->device;
  it->pairs = InfoPairs(*node);
  sim::Iterators().insert(it);
  *iterator = it;
  return Done("AFCFileInfoOpen", connection, p, 0);
}

// Hands out one pair per call. The end is not an error: status 0 with both pointers null, and
// further calls repeat that.
MDStatus AFCKeyValueRead(AFCIteratorRef iterator, const char** key, const char** value) {
  Lock lock(R().mu);
  if (auto s = sim::Injected("AFCKeyValueRead")) return Record("AFCKeyValueRead", nullptr, "", *s);
  if (!iterator || !sim::Iterators().count(iterator) || !key || !value)
    return Record("AFCKeyValueRead", nullptr, "", testing::kAfcBadArgument);
  if (iterator->next >= iterator->pairs.size()) {
    *key = nullptr;
    *value = nullptr;
  } else {
    // The returned pointers lead into the iterator's own strings and stay valid until
    // AFCKeyValueClose.
    const auto& pair = iterator->pairs[iterator->next++];
    *key = pair.first.c_str();
    *value = pair.second.c_str();
  }
  return Record("AFCKeyValueRead", iterator->device, *key ? *key : "", 0);
}

MDStatus AFCKeyValueClose(AFCIteratorRef iterator) {
  Lock lock(R().mu);
  // erase() both tests and unregisters, so a second close of the same iterator is refused before
  // it is dereferenced.
  if (!iterator || !sim::Iterators().erase(iterator))
    return Record("AFCKeyValueClose", nullptr, "", testing::kAfcBadArgument);
  AMDeviceRef device = iterator->device;
  delete iterator;
  // Freed also when the close reports a failure.
  if (auto s = sim::Injected("AFCKeyValueClose")) return Record("AFCKeyValueClose", device, "", *s);
  return Record("AFCKeyValueClose", device, "", 0);
}

MDStatus AFCDirectoryOpen(AFCConnectionRef connection, const char* path,
                          AFCDirectoryRef* directory) {
  Lock lock(R().mu);
  std::string p = Text(path);
  if (auto s = Precheck("AFCDirectoryOpen", connection, p))
    return Done("AFCDirectoryOpen", connection, p, *s);
  if (!path || !directory) return Done("AFCDirectoryOpen", connection, p, testing::kAfcBadArgument);
  auto node = connection->tree->impl->find(p, false);
  if (!node) return Done("AFCDirectoryOpen", connection, p, testing::kAfcNotFound);
  // A link to a folder opens that folder, as on a device (so a link loop can be walked for
  // ever); a link to anything else, or to nothing, is not a folder.
  if (node->kind == sim::AfcNode::kLink) {
    // If the link cannot be resolved, `node` stays the link and the next check refuses it as not a
    // folder.
    if (auto target = connection->tree->impl->find(p, true)) node = target;
  }
  if (node->kind != sim::AfcNode::kDir)
    return Done("AFCDirectoryOpen", connection, p, testing::kAfcNotDirectory);
  auto* d = new afc_directory;
  // Readers get "." and ".." first, also for the root and for empty folders, and must skip them
  // when walking down.
  d->names = {".", ".."};
  for (const auto& c : node->children) d->names.push_back(c.first);
  sim::Directories().insert(d);
  *directory = d;
  return Done("AFCDirectoryOpen", connection, p, 0);
}

// Gives the next name, or null with status 0 at the end. Names stay valid until AFCDirectoryClose.
// Unlike AFCKeyValueRead this needs a live connection, and its per-path rule must name "/", not
// the folder being read.
MDStatus AFCDirectoryRead(AFCConnectionRef connection, AFCDirectoryRef directory,
                          const char** name) {
  Lock lock(R().mu);
  if (auto s = Precheck("AFCDirectoryRead", connection, ""))
    return Done("AFCDirectoryRead", connection, "", *s);
  if (!directory || !sim::Directories().count(directory) || !name)
    return Done("AFCDirectoryRead", connection, "", testing::kAfcBadArgument);
  *name = directory->next < directory->names.size() ? directory->names[directory->next++].c_str()
                                                    : nullptr;
  return Done("AFCDirectoryRead", connection, *name ? *name : "", 0);
}

// Skips Precheck, so the directory can be freed even after the connection was closed or the device
// has gone.
MDStatus AFCDirectoryClose(AFCConnectionRef connection, AFCDirectoryRef directory) {
  Lock lock(R().mu);
  if (!directory || !sim::Directories().erase(directory))
    return Done("AFCDirectoryClose", connection, "", testing::kAfcBadArgument);
  delete directory;
  // Freed also when the close reports a failure.
  if (auto s = sim::Injected("AFCDirectoryClose"))
    return Done("AFCDirectoryClose", connection, "", *s);
  return Done("AFCDirectoryClose", connection, "", 0);
}

// Creates one level; a missing parent is an error. A path that already leads to a folder, directly
// or through a link, succeeds without a change.
MDStatus AFCDirectoryCreate(AFCConnectionRef connection, const char* path) {
  Lock lock(R().mu);
  std::string p = Text(path);
  if (auto s = Precheck("AFCDirectoryCreate", connection, p))
    return Done("AFCDirectoryCreate", connection, p, *s);
  if (!path) return Done("AFCDirectoryCreate", connection, p, testing::kAfcBadArgument);
  auto& tree = *connection->tree->impl;
  if (auto existing = tree.find(p, true))
    return Done("AFCDirectoryCreate", connection, p,
                existing->kind == sim::AfcNode::kDir ? 0 : testing::kAfcExists);
  auto [parent, name] = tree.parentOf(p);
  if (!parent) return Done("AFCDirectoryCreate", connection, p, testing::kAfcNotFound);
  if (parent->kind != sim::AfcNode::kDir)
    return Done("AFCDirectoryCreate", connection, p, testing::kAfcNotDirectory);
  // A link that leads nowhere holds the name.
  if (parent->child(name)) return Done("AFCDirectoryCreate", connection, p, testing::kAfcExists);
  parent->children.emplace_back(name, std::make_shared<sim::AfcNode>());
  return Done("AFCDirectoryCreate", connection, p, 0);
}

// Removes a file, a link or an empty folder. A link is removed itself and its target stays; a
// file's data lives on while another hard link or an open handle holds it.
MDStatus AFCRemovePath(AFCConnectionRef connection, const char* path) {
  Lock lock(R().mu);
  std::string p = Text(path);
  if (auto s = Precheck("AFCRemovePath", connection, p))
    return Done("AFCRemovePath", connection, p, *s);
  if (!path) return Done("AFCRemovePath", connection, p, testing::kAfcBadArgument);
  auto& tree = *connection->tree->impl;
  auto node = tree.find(p, false);
  auto [parent, name] = tree.parentOf(p);
  // The root ends here too, since it has no parent.
  if (!node || !parent) return Done("AFCRemovePath", connection, p, testing::kAfcNotFound);
  if (node->kind == sim::AfcNode::kDir && !node->children.empty())
    return Done("AFCRemovePath", connection, p, testing::kAfcNotEmpty);
  parent->removeChild(name);
  return Done("AFCRemovePath", connection, p, 0);
}

// Moves the node itself, so contents, times and extra info go with it. The entry goes to the end
// of the new folder's list, even when the folder is the same.
MDStatus AFCRenamePath(AFCConnectionRef connection, const char* oldPath, const char* newPath) {
  Lock lock(R().mu);
  std::string p = Text(oldPath) + " -> " + Text(newPath);
  // Failure rules are matched against the old path; the journal shows both.
  if (auto s = Precheck("AFCRenamePath", connection, Text(oldPath)))
    return Done("AFCRenamePath", connection, p, *s);
  if (!oldPath || !newPath) return Done("AFCRenamePath", connection, p, testing::kAfcBadArgument);
  auto& tree = *connection->tree->impl;
  auto node = tree.find(oldPath, false);
  auto [oldParent, oldName] = tree.parentOf(oldPath);
  auto [newParent, newName] = tree.parentOf(newPath);
  if (!node || !oldParent || !newParent)
    return Done("AFCRenamePath", connection, p, testing::kAfcNotFound);
  // A folder cannot move into itself: it would leave the tree as a cycle.
  if (node->kind == sim::AfcNode::kDir) {
    // Resolves each leading part of the new path and refuses when one short of the full path is
    // the folder being moved. For /a to /a/b the part /a is the folder itself and 1 < 2, so it is
    // refused; for /a to /a the sizes are equal and the move goes on.
    std::vector<std::string> prefix;
    for (const auto& part : sim::SplitAfcPath(newPath)) {
      prefix.push_back(part);
      auto above = tree.find(sim::Join(prefix), true);
      if (!above) break;
      if (above == node && prefix.size() < sim::SplitAfcPath(newPath).size())
        return Done("AFCRenamePath", connection, p, testing::kAfcBadArgument);
    }
  }
  if (newParent->kind != sim::AfcNode::kDir)
    return Done("AFCRenamePath", connection, p, testing::kAfcNotDirectory);
  if (auto target = newParent->child(newName)) {
    // Renaming onto itself must stop here: the removal below would otherwise treat the node as a
    // target to replace.
    if (target == node) return Done("AFCRenamePath", connection, p, 0);
    if (target->kind == sim::AfcNode::kDir && !target->children.empty())
      return Done("AFCRenamePath", connection, p, testing::kAfcNotEmpty);
    // An existing file, link or empty folder is replaced. The old entry has to go first, or the
    // folder would list the name twice.
    newParent->removeChild(newName);
  }
  oldParent->removeChild(oldName);
  newParent->children.emplace_back(newName, node);
  return Done("AFCRenamePath", connection, p, 0);
}

// Type 1 makes a hard link, type 2 a symbolic one. Failure rules are matched against the new
// link's path, not the target.
MDStatus AFCLinkPath(AFCConnectionRef connection, int64_t type, const char* target,
                     const char* link) {
  Lock lock(R().mu);
  std::string p = Text(link) + " -> " + Text(target);
  if (auto s = Precheck("AFCLinkPath", connection, Text(link)))
    return Done("AFCLinkPath", connection, p, *s);
  if (!target || !link || (type != 1 && type != 2))
    return Done("AFCLinkPath", connection, p, testing::kAfcBadArgument);
  auto& tree = *connection->tree->impl;
  auto [parent, name] = tree.parentOf(link);
  if (!parent) return Done("AFCLinkPath", connection, p, testing::kAfcNotFound);
  if (parent->kind != sim::AfcNode::kDir)
    return Done("AFCLinkPath", connection, p, testing::kAfcNotDirectory);
  if (parent->child(name)) return Done("AFCLinkPath", connection, p, testing::kAfcExists);
  auto node = std::make_shared<sim::AfcNode>();
  if (type == 2) {
    node->kind = sim::AfcNode::kLink;
    // Stored as given and not checked, so a link may lead nowhere. find() resolves it anew on each
    // use.
    node->linkTarget = target;
  } else {
    // A hard link needs an existing file. Links are followed, so the new name is tied to the file
    // and not to a link on the way.
    auto original = tree.find(target, true);
    if (!original) return Done("AFCLinkPath", connection, p, testing::kAfcNotFound);
    if (original->kind != sim::AfcNode::kFile)
      return Done("AFCLinkPath", connection, p, testing::kAfcIsDirectory);
    node->kind = sim::AfcNode::kFile;
    // Both nodes now share one AfcFileData: bytes, times and recorded writes are common, and
    // neither name is the main one. Extra info stays with each node.
    node->file = original->file;
  }
  parent->children.emplace_back(name, node);
  return Done("AFCLinkPath", connection, p, 0);
}

MDStatus AFCFileRefOpen(AFCConnectionRef connection, const char* path, uint64_t mode,
                        AFCFileRef* file) {
  Lock lock(R().mu);
  std::string p = Text(path);
  if (auto s = Precheck("AFCFileRefOpen", connection, p))
    return Done("AFCFileRefOpen", connection, p, *s);
  if (!path || !file || mode < 1 || mode > 3)
    return Done("AFCFileRefOpen", connection, p, testing::kAfcBadArgument);
  auto& tree = *connection->tree->impl;
  // Follows links, so opening a link works on the file it leads to.
  auto node = tree.find(p, true);
  if (!node) {
    // Mode 2 alone creates; modes 1 and 3 need the file to exist.
    if (mode != 2) return Done("AFCFileRefOpen", connection, p, testing::kAfcNotFound);
    auto [parent, name] = tree.parentOf(p);
    if (!parent) return Done("AFCFileRefOpen", connection, p, testing::kAfcNotFound);
    if (parent->kind != sim::AfcNode::kDir)
      return Done("AFCFileRefOpen", connection, p, testing::kAfcNotDirectory);
    // A link that leads nowhere: creating beside it would list the name twice.
    if (parent->child(name)) return Done("AFCFileRefOpen", connection, p, testing::kAfcNotFound);
    node = std::make_shared<sim::AfcNode>();
    node->kind = sim::AfcNode::kFile;
    node->file = std::make_shared<sim::AfcFileData>();
    parent->children.emplace_back(name, node);
  } else if (node->kind != sim::AfcNode::kFile) {
    return Done("AFCFileRefOpen", connection, p, testing::kAfcIsDirectory);
  } else if (mode == 2) {
    // Clears the shared data, so hard links and handles already open see an empty file. Their
    // positions stay where they were, as do the recorded write sizes.
    node->file->bytes.clear();
  }
  AFCFileRef handle = connection->nextFile++;
  connection->files[handle] = afc_connection::OpenFile{node->file, p, mode, 0};
  *file = handle;
  return Done("AFCFileRefOpen", connection, p, 0);
}

namespace {
// The open file, after the injected and per-path rules of `function`.
afc_connection::OpenFile* OpenFileOf(const char* function, AFCConnectionRef connection,
                                     AFCFileRef file, MDStatus* status) {
  // Same checks as Precheck with the handle lookup added before the device test, because the
  // per-path rule needs the path stored with the handle. An unknown handle is therefore a bad
  // argument even when the device is gone.
  if (auto s = sim::Injected(function)) {
    *status = *s;
    return nullptr;
  }
  if (!Live(connection)) {
    *status = testing::kAfcBadArgument;
    return nullptr;
  }
  auto it = connection->files.find(file);
  if (it == connection->files.end()) {
    *status = testing::kAfcBadArgument;
    return nullptr;
  }
  if (Gone(connection)) {
    *status = testing::kSimDeviceGone;
    return nullptr;
  }
  if (auto s = connection->tree->impl->failure(function, it->second.path)) {
    *status = *s;
    return nullptr;
  }
  // Points into the connection's map: it survives other files being opened but not the erase of
  // this one.
  return &it->second;
}
}  // namespace

// `length` carries the buffer size in and the number of bytes read out. Reading at or past the end
// succeeds with 0, which is how a caller sees the end of the file.
MDStatus AFCFileRefRead(AFCConnectionRef connection, AFCFileRef file, void* buffer,
                        uint32_t* length) {
  Lock lock(R().mu);
  MDStatus status = 0;
  auto* f = OpenFileOf("AFCFileRefRead", connection, file, &status);
  if (!f) return Done("AFCFileRefRead", connection, std::to_string(file), status);
  if (!buffer || !length || f->mode == 2)
    return Done("AFCFileRefRead", connection, f->path, testing::kAfcBadArgument);
  const std::string& bytes = f->data->bytes;
  uint64_t available = f->position < bytes.size() ? bytes.size() - f->position : 0;
  // With 10 bytes, position 8 and room for 4, this gives 2 and the position moves to 10; the next
  // read gives 0. The cast cannot lose bits, since the minimum is at most *length.
  uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, *length));
  if (n) std::memcpy(buffer, bytes.data() + f->position, n);
  f->position += n;
  *length = n;
  return Done("AFCFileRefRead", connection, f->path, 0);
}

// Writes all of the data or nothing, over what is there or past the end. A null buffer is accepted
// when the length is 0.
MDStatus AFCFileRefWrite(AFCConnectionRef connection, AFCFileRef file, const void* buffer,
                         uint32_t length) {
  Lock lock(R().mu);
  MDStatus status = 0;
  auto* f = OpenFileOf("AFCFileRefWrite", connection, file, &status);
  if (!f) return Done("AFCFileRefWrite", connection, std::to_string(file), status);
  if ((!buffer && length) || f->mode == 1)
    return Done("AFCFileRefWrite", connection, f->path, testing::kAfcBadArgument);
  // Seeks keep the position at most INT64_MAX, so the sum cannot wrap.
  if (f->position + length > testing::kAfcMaxFileSize)
    return Done("AFCFileRefWrite", connection, f->path, testing::kAfcBadArgument);
  std::string& bytes = f->data->bytes;
  // Grows the file before the copy. With 3 bytes, position 5 and length 2 it becomes 7 bytes,
  // where bytes 3 and 4 are zero.
  if (bytes.size() < f->position + length) bytes.resize(f->position + length, '\0');
  if (length) std::memcpy(&bytes[f->position], buffer, length);
  f->position += length;
  // One entry per successful write, which lets a test see through writeSizes how the data was cut
  // into chunks.
  f->data->writes.push_back(length);
  return Done("AFCFileRefWrite", connection, f->path, 0);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end of the file;
// another origin is refused. Seeking past the end is allowed and does not change the size.
MDStatus AFCFileRefSeek(AFCConnectionRef connection, AFCFileRef file, int64_t offset,
                        uint64_t origin) {
  Lock lock(R().mu);
  MDStatus status = 0;
  auto* f = OpenFileOf("AFCFileRefSeek", connection, file, &status);
  if (!f) return Done("AFCFileRefSeek", connection, std::to_string(file), status);
  // Positions stay within 0 to INT64_MAX; a sum that would leave that range is refused.
  int64_t base = origin == 0   ? 0
                 : origin == 1 ? static_cast<int64_t>(f->position)
                 : origin == 2 ? static_cast<int64_t>(f->data->bytes.size())
                               : -1;
  int64_t target = 0;
  // A refused seek leaves the position as it was. At position 4, origin 1 with offset -5 gives -1
  // and is refused.
  if (base < 0 || __builtin_add_overflow(base, offset, &target) || target < 0)
    return Done("AFCFileRefSeek", connection, f->path, testing::kAfcBadArgument);
  f->position = static_cast<uint64_t>(target);
  return Done("AFCFileRefSeek", connection, f->path, 0);
}

MDStatus AFCFileRefTell(AFCConnectionRef connection, AFCFileRef file, uint64_t* position) {
  Lock lock(R().mu);
  MDStatus status = 0;
  auto* f = OpenFileOf("AFCFileRefTell", connection, file, &status);
  if (!f) return Done("AFCFileRefTell", connection, std::to_string(file), status);
  if (!position) return Done("AFCFileRefTell", connection, f->path, testing::kAfcBadArgument);
  *position = f->position;
  return Done("AFCFileRefTell", connection, f->path, 0);
}

MDStatus AFCFileRefSetFileSize(AFCConnectionRef connection, AFCFileRef file, uint64_t size) {
  Lock lock(R().mu);
  MDStatus status = 0;
  auto* f = OpenFileOf("AFCFileRefSetFileSize", connection, file, &status);
  if (!f) return Done("AFCFileRefSetFileSize", connection, std::to_string(file), status);
  if (f->mode == 1 || size > testing::kAfcMaxFileSize)
    return Done("AFCFileRefSetFileSize", connection, f->path, testing::kAfcBadArgument);
  // Cuts the file or extends it with zeros. The position of this and other handles stays, even if
  // it is now past the end, and nothing is added to the recorded writes.
  f->data->bytes.resize(size, '\0');
  return Done("AFCFileRefSetFileSize", connection, f->path, 0);
}

// Unlike the other close calls, a refusal here, injected or because the device is gone, leaves the
// handle open; it then goes away with the connection.
MDStatus AFCFileRefClose(AFCConnectionRef connection, AFCFileRef file) {
  Lock lock(R().mu);
  MDStatus status = 0;
  auto* f = OpenFileOf("AFCFileRefClose", connection, file, &status);
  if (!f) return Done("AFCFileRefClose", connection, std::to_string(file), status);
  // Copied because the erase destroys the entry `f` points to, and the journal still needs the
  // path.
  std::string path = f->path;
  connection->files.erase(file);
  return Done("AFCFileRefClose", connection, path, 0);
}

const char* AFCGetClientVersionString() {
  Lock lock(R().mu);
  Record("AFCGetClientVersionString", nullptr, "", 0);
  return "AFC client 1.0 (simulated)";
}

// ---- Test controls of the tree -----------------------------------------------------------

namespace sim {

AfcTree::AfcTree() : impl(std::make_shared<Impl>()) {}

// Creates missing parents as well. This and the other controls below work on the tree directly:
// they are not journaled and are not subject to injected failures or failOn rules.
void AfcTree::mkdir(const std::string& path) {
  Lock lock(R().mu);
  impl->makeDirs(path);
}

// Creates the parent folders and replaces whatever holds the name, a folder with its contents
// included. An empty or root path is ignored.
void AfcTree::addFile(const std::string& path, std::string bytes, uint64_t mtimeNs,
                      uint64_t birthNs) {
  Lock lock(R().mu);
  auto parts = sim::SplitAfcPath(path);
  if (parts.empty()) return;
  std::string name = parts.back();
  parts.pop_back();
  auto parent = impl->makeDirs(sim::Join(parts));
  parent->removeChild(name);
  auto node = std::make_shared<sim::AfcNode>();
  node->kind = sim::AfcNode::kFile;
  // Fresh data instead of an overwrite: handles and hard links that hold the replaced file keep
  // the old bytes.
  node->file = std::make_shared<sim::AfcFileData>();
  node->file->bytes = std::move(bytes);
  node->file->mtimeNs = mtimeNs;
  node->file->birthNs = birthNs;
  parent->children.emplace_back(name, node);
}

// Like addFile, but for a link; the target may be missing or form a loop.
void AfcTree::addSymlink(const std::string& path, const std::string& target) {
  Lock lock(R().mu);
  auto parts = sim::SplitAfcPath(path);
  if (parts.empty()) return;
  std::string name = parts.back();
  parts.pop_back();
  auto parent = impl->makeDirs(sim::Join(parts));
  parent->removeChild(name);
  auto node = std::make_shared<sim::AfcNode>();
  node->kind = sim::AfcNode::kLink;
  node->linkTarget = target;
  parent->children.emplace_back(name, node);
}

void AfcTree::setInfo(const std::string& path,
                      std::vector<std::pair<std::string, std::string>> pairs) {
  Lock lock(R().mu);
  // A missing path is silently ignored. For a link the pairs go to the link itself, and each call
  // replaces the earlier ones.
  if (auto node = impl->find(path, false)) node->extraInfo = std::move(pairs);
}

void AfcTree::setDeviceInfo(std::vector<std::pair<std::string, std::string>> pairs) {
  Lock lock(R().mu);
  impl->deviceInfo = std::move(pairs);
}

void AfcTree::failOn(const std::string& function, const std::string& path, MDStatus status) {
  Lock lock(R().mu);
  // Setting a rule again for the same function and path replaces its status. The path need not
  // exist.
  impl->failures[{function, sim::Join(sim::SplitAfcPath(path))}] = status;
}

void AfcTree::setLastErrorInfo(std::optional<PlistDictionary> info) {
  Lock lock(R().mu);
  // nullopt removes the info, after which AFCConnectionCopyLastErrorInfo returns null.
  impl->lastErrorInfo = std::move(info);
}

bool AfcTree::exists(const std::string& path) const {
  Lock lock(R().mu);
  // The last link is not followed, so a link that leads nowhere still exists.
  return impl->find(path, false) != nullptr;
}

bool AfcTree::isDirectory(const std::string& path) const {
  Lock lock(R().mu);
  auto node = impl->find(path, false);
  // False for a link to a folder, for the same reason.
  return node && node->kind == sim::AfcNode::kDir;
}

std::optional<std::string> AfcTree::fileBytes(const std::string& path) const {
  Lock lock(R().mu);
  // Follows links, unlike exists(): for a link that leads nowhere this gives nullopt although
  // exists() is true.
  auto node = impl->find(path, true);
  if (!node || node->kind != sim::AfcNode::kFile) return std::nullopt;
  return node->file->bytes;
}

std::optional<std::string> AfcTree::linkTarget(const std::string& path) const {
  Lock lock(R().mu);
  auto node = impl->find(path, false);
  if (!node || node->kind != sim::AfcNode::kLink) return std::nullopt;
  return node->linkTarget;
}

bool AfcTree::sameFile(const std::string& a, const std::string& b) const {
  Lock lock(R().mu);
  auto x = impl->find(a, true), y = impl->find(b, true);
  // Compares the shared data, not the contents: true for hard links and for links that lead to the
  // same file, false for two files with equal bytes.
  return x && y && x->kind == sim::AfcNode::kFile && y->kind == sim::AfcNode::kFile &&
         x->file == y->file;
}

std::optional<uint64_t> AfcTree::mtimeNs(const std::string& path) const {
  Lock lock(R().mu);
  auto node = impl->find(path, false);
  if (!node) return std::nullopt;
  // Reads the time from where AFCConnectionProcessOperation stores it: the shared data for a file,
  // the node for a folder or link.
  return node->kind == sim::AfcNode::kFile ? node->file->mtimeNs : node->mtimeNs;
}

std::vector<uint32_t> AfcTree::writeSizes(const std::string& path) const {
  Lock lock(R().mu);
  // An empty result can mean a missing file, something that is not a file, or a file not written
  // through a handle.
  auto node = impl->find(path, true);
  if (!node || node->kind != sim::AfcNode::kFile) return {};
  return node->file->writes;
}

// Names in insertion order, without the "." and ".." that AFCDirectoryRead gives. A path that does
// not lead to a folder gives an empty list, just like an empty folder.
std::vector<std::string> AfcTree::list(const std::string& path) const {
  Lock lock(R().mu);
  std::vector<std::string> names;
  auto node = impl->find(path, true);
  if (node && node->kind == sim::AfcNode::kDir)
    for (const auto& c : node->children) names.push_back(c.first);
  return names;
}

}  // namespace sim
}  // namespace qxp
