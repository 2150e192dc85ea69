// AFCDirectoryAccess: information, listings, changes and files on the device's AFC
// connection, and the four services it is opened over.
#include "AFCDirectoryAccess.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "AFCAttributes.h"
#include "AMDevice.h"
#include "qxp/console_log.h"

AFCDirectoryAccess::~AFCDirectoryAccess() {
  qxp::ConsoleLog("deallocating %s", description().c_str());
  if (mAfc) close();
}

std::string AFCDirectoryAccess::description() const {
  char text[128];
  snprintf(text, sizeof text, "<%s: %p>", mClassName, static_cast<const void*>(this));
  return text;
}

bool AFCDirectoryAccess::checkStatus(qxp::MDStatus status, const char* label) {
  if (status == 0) {
    clearLastError();
    return true;
  }
  char text[160];
  snprintf(text, sizeof text, "%s failed: Return code = 0x%04X", label, status);
  setLastError(text);
  return false;
}

bool AFCDirectoryAccess::ensureConnectionIsOpen() {
  if (mAfc) return true;
  setLastError("Connection is not open");
  return false;
}

bool AFCDirectoryAccess::ensurePath(const std::optional<std::string>& path, const char* nilText) {
  if (!path) {
    setLastError(nilText);
    return false;
  }
  return ensureConnectionIsOpen();
}

// ---- Opening and closing -------------------------------------------------------------------

bool AFCDirectoryAccess::openConnection() {
  qxp::AFCConnectionRef connection = nullptr;
  qxp::MDStatus status = qxp::AFCConnectionOpen(socket(), 0, &connection);
  if (status != 0) {
    qxp::ConsoleLog("AFCConnectionOpen failed: %d", static_cast<int32_t>(status));
    return false;
  }
  mAfc = connection;
  return true;
}

bool AFCDirectoryAccess::initWithService(const char* serviceName, AMDevice& device) {
  return initWithName(serviceName, device) && openConnection();
}

void AFCDirectoryAccess::close() {
  if (!mAfc) return;
  qxp::ConsoleLog("disconnecting");
  qxp::MDStatus status = qxp::AFCConnectionClose(mAfc);
  if (status != 0) qxp::ConsoleLog("AFCConnectionClose failed: %d", static_cast<int32_t>(status));
  mAfc = nullptr;
}

bool AFCMediaDirectory::initWithAMDevice(AMDevice& device) {
  return initWithService("com.apple.afc", device);
}

bool AFCCrashLogDirectory::initWithAMDevice(AMDevice& device) {
  return initWithService("com.apple.crashreportcopymobile", device);
}

bool AFCRootDirectory::initWithAMDevice(AMDevice& device) {
  return initWithService("com.apple.afc2", device);
}

namespace {
// A reply value for a console line: texts as they are, numbers in decimal, else its kind.
std::string ReplyText(const PlistValue& value) {
  if (const auto* text = boost::any_cast<std::string>(&value)) return *text;
  if (const auto* number = boost::any_cast<long long>(&value)) return std::to_string(*number);
  if (const auto* flag = boost::any_cast<bool>(&value)) return *flag ? "1" : "0";
  return "(a value that is no text)";
}
}  // namespace

bool AFCApplicationDirectory::initWithAMDevice(AMDevice& device,
                                               const std::optional<std::string>& bundleIdentifier) {
  if (!initWithName("com.apple.mobile.house_arrest", device)) return false;
  // A nil identifier leaves the request with the command alone.
  PlistDictionary request{{"Command", std::string("VendContainer")}};
  if (bundleIdentifier) request["Identifier"] = *bundleIdentifier;
  std::optional<PlistValue> reply;
  if (sendXMLRequest(PlistValue(request))) reply = readXMLReply();
  if (!reply) {
    qxp::ConsoleLog("%s", lasterror() ? lasterror()->c_str() : "(null)");
    return false;
  }
  const auto* answer = boost::any_cast<PlistDictionary>(&*reply);
  if (!answer) {
    qxp::ConsoleLog("House Arrest failed, %s", "the reply is not a dictionary");
    return false;
  }
  auto error = answer->find("Error");
  if (error != answer->end()) {
    qxp::ConsoleLog("House Arrest failed, %s", ReplyText(error->second).c_str());
    return false;
  }
  return openConnection();
}

// ---- Information ---------------------------------------------------------------------------

PlistDictionary AFCDirectoryAccess::readAfcDictionary(qxp::AFCIteratorRef iterator) {
  PlistDictionary dictionary;
  for (;;) {
    const char* key = nullptr;
    const char* value = nullptr;
    if (qxp::AFCKeyValueRead(iterator, &key, &value) != 0 || !key || !value) break;
    dictionary[key] = tethrix::AfcAttributeValue(value);
  }
  return dictionary;
}

void AFCDirectoryAccess::fix_date_entry(const char* key, PlistDictionary& dictionary) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return;
  // Only a count (digits only) is a time; any other text stays as the device gave it.
  if (auto date = tethrix::AfcDateFromNanoseconds(it->second)) it->second = *date;
}

std::optional<PlistDictionary> AFCDirectoryAccess::deviceInfo() {
  if (!ensureConnectionIsOpen()) return std::nullopt;
  qxp::AFCIteratorRef iterator = nullptr;
  if (!checkStatus(qxp::AFCDeviceInfoOpen(mAfc, &iterator), "AFCDeviceInfoOpen"))
    return std::nullopt;
  PlistDictionary info = readAfcDictionary(iterator);
  qxp::AFCKeyValueClose(iterator);
  clearLastError();
  return info;
}

std::optional<PlistDictionary> AFCDirectoryAccess::getFileInfo(
    const std::optional<std::string>& path) {
  if (!ensurePath(path, "Input path is nil")) return std::nullopt;
  qxp::AFCIteratorRef iterator = nullptr;
  if (!checkStatus(qxp::AFCFileInfoOpen(mAfc, path->c_str(), &iterator), "AFCFileInfoOpen"))
    return std::nullopt;
  PlistDictionary info = readAfcDictionary(iterator);
  info["path"] = *path;
  qxp::AFCKeyValueClose(iterator);
  clearLastError();
  fix_date_entry("st_birthtime", info);
  fix_date_entry("st_mtime", info);
  return info;
}

bool AFCDirectoryAccess::fileExistsAtPath(const std::optional<std::string>& path) {
  if (!ensurePath(path, "Input path is nil")) return false;
  qxp::AFCIteratorRef iterator = nullptr;
  if (qxp::AFCFileInfoOpen(mAfc, path->c_str(), &iterator) != 0) return false;
  qxp::AFCKeyValueClose(iterator);
  clearLastError();
  return true;
}

// ---- Listings ------------------------------------------------------------------------------

namespace {
// Reads every name of an open folder but "." and "..", then closes it (statuses not read).
std::vector<std::string> ReadNames(qxp::AFCConnectionRef afc, qxp::AFCDirectoryRef folder) {
  std::vector<std::string> names;
  for (;;) {
    const char* name = nullptr;
    qxp::AFCDirectoryRead(afc, folder, &name);
    if (!name) break;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names.emplace_back(name);
  }
  qxp::AFCDirectoryClose(afc, folder);
  return names;
}
}  // namespace

std::optional<std::vector<std::string>> AFCDirectoryAccess::directoryContents(
    const std::optional<std::string>& path) {
  if (!ensurePath(path, "Input path is nil")) return std::nullopt;
  qxp::AFCDirectoryRef folder = nullptr;
  if (!checkStatus(qxp::AFCDirectoryOpen(mAfc, path->c_str(), &folder), "AFCDirectoryOpen"))
    return std::nullopt;
  std::vector<std::string> names = ReadNames(mAfc, folder);
  clearLastError();
  return names;
}

bool AFCDirectoryAccess::read_dir(const std::string& path, int depth,
                                  std::vector<std::string>& out) {
  qxp::AFCDirectoryRef folder = nullptr;
  qxp::MDStatus status = qxp::AFCDirectoryOpen(mAfc, path.c_str(), &folder);
  if (status == qxp::MDStatus{4}) {  // not a folder: an entry of its own
    out.push_back(path);
    return true;
  }
  if (!checkStatus(status, "AFCDirectoryOpen")) return false;
  if (depth > kMaxListingDepth) {
    qxp::AFCDirectoryClose(mAfc, folder);
    char text[96];
    snprintf(text, sizeof text, "Folders nested deeper than %d levels (a link loop?) at ",
             kMaxListingDepth);
    setLastError(text + path);
    return false;
  }
  out.push_back(path + "/");
  for (const std::string& name : ReadNames(mAfc, folder))
    if (!read_dir(path + "/" + name, depth + 1, out)) return false;
  return true;
}

std::optional<std::vector<std::string>> AFCDirectoryAccess::recursiveDirectoryContents(
    const std::optional<std::string>& path) {
  if (!ensurePath(path, "Input path is nil")) return std::nullopt;
  std::vector<std::string> entries;
  if (!read_dir(*path, 0, entries)) return std::nullopt;
  std::sort(entries.begin(), entries.end());
  clearLastError();
  return entries;
}

// ---- Changes -------------------------------------------------------------------------------

bool AFCDirectoryAccess::mkdir(const std::optional<std::string>& path) {
  if (!ensurePath(path, "Input path is nil")) return false;
  return checkStatus(qxp::AFCDirectoryCreate(mAfc, path->c_str()), "AFCDirectoryCreate");
}

bool AFCDirectoryAccess::unlink(const std::optional<std::string>& path) {
  if (!ensurePath(path, "Input path is nil")) return false;
  return checkStatus(qxp::AFCRemovePath(mAfc, path->c_str()), "AFCRemovePath");
}

bool AFCDirectoryAccess::rename(const std::optional<std::string>& oldPath,
                                const std::optional<std::string>& newPath) {
  if (!oldPath) {
    setLastError("Old path is nil");
    return false;
  }
  if (!ensurePath(newPath, "New path is nil")) return false;
  return checkStatus(qxp::AFCRenamePath(mAfc, oldPath->c_str(), newPath->c_str()), "AFCRenamePath");
}

bool AFCDirectoryAccess::makeLink(const std::optional<std::string>& path,
                                  const std::optional<std::string>& target, int64_t type) {
  if (!path) {
    setLastError("Path is nil");
    return false;
  }
  if (!ensurePath(target, "Target is nil")) return false;
  // The framework takes the target first, then the link's own path.
  return checkStatus(qxp::AFCLinkPath(mAfc, type, target->c_str(), path->c_str()), "AFCLinkPath");
}

bool AFCDirectoryAccess::link(const std::optional<std::string>& path,
                              const std::optional<std::string>& target) {
  return makeLink(path, target, 1);
}

bool AFCDirectoryAccess::symlink(const std::optional<std::string>& path,
                                 const std::optional<std::string>& target) {
  return makeLink(path, target, 2);
}

bool AFCDirectoryAccess::setmodtime(const std::optional<std::string>& path,
                                    const std::optional<Plist::Date>& date) {
  if (!path) {
    setLastError("Path is nil");
    return false;
  }
  if (!date) {
    setLastError("timestamp is nil");
    return false;
  }
  if (!ensureConnectionIsOpen()) return false;
  // The device takes an unsigned count of nanoseconds since 1970.
  int64_t seconds = date->timeAsEpoch();
  if (seconds < 0) {
    setLastError("timestamp is before 1970");
    return false;
  }
  if (static_cast<uint64_t>(seconds) > UINT64_MAX / 1000000000ULL) {
    setLastError("timestamp is too far in the future");
    return false;
  }
  uint64_t nanoseconds = static_cast<uint64_t>(seconds) * 1000000000ULL;
  qxp::AFCOperationRef operation =
      qxp::AFCOperationCreateSetModTime(nullptr, path->c_str(), nanoseconds, this);
  if (!operation) {
    setLastError("AFCOperationCreateSetModTime() failed");
    return false;
  }
  return processOp(operation, "setmodtime:to:");
}

bool AFCDirectoryAccess::processOp(qxp::AFCOperationRef operation, const char*) {
  struct Release {
    qxp::AFCOperationRef op;
    ~Release() { qxp::AFCOperationRelease(op); }
  } release{operation};
  // A null connection would reach the framework otherwise.
  if (!ensureConnectionIsOpen()) return false;
  double timeout = static_cast<double>(qxp::AFCConnectionGetIOTimeout(mAfc));
  if (!checkStatus(qxp::AFCConnectionProcessOperation(mAfc, operation, timeout),
                   "AFCConnectionProcessOperation"))
    return false;
  qxp::MDStatus result = qxp::AFCOperationGetResultStatus(operation);
  if (result == 0) {
    clearLastError();
    return true;
  }
  std::unique_ptr<PlistDictionary> info = qxp::AFCConnectionCopyLastErrorInfo(mAfc);
  char text[96];
  if (!info) {
    snprintf(text, sizeof text, "Error %ld occurred, no error info", static_cast<long>(result));
    setLastError(text);
    return false;
  }
  auto description = info->find("NSLocalizedDescription");
  const std::string* message =
      description == info->end() ? nullptr : boost::any_cast<std::string>(&description->second);
  if (message) {
    setLastError(*message);
  } else {
    snprintf(text, sizeof text, "Error %ld occurred, no message", static_cast<long>(result));
    setLastError(text);
  }
  return false;
}

// ---- Files ---------------------------------------------------------------------------------

std::unique_ptr<AFCFileReference> AFCDirectoryAccess::openFile(
    const std::optional<std::string>& path, uint64_t mode) {
  if (!ensurePath(path, "Input path is nil")) return nullptr;
  qxp::AFCFileRef handle = 0;
  if (!checkStatus(qxp::AFCFileRefOpen(mAfc, path->c_str(), mode, &handle), "AFCFileRefOpen"))
    return nullptr;
  return std::make_unique<AFCFileReference>(*path, handle, mAfc);
}

std::unique_ptr<AFCFileReference> AFCDirectoryAccess::openForRead(
    const std::optional<std::string>& path) {
  return openFile(path, 1);
}

std::unique_ptr<AFCFileReference> AFCDirectoryAccess::openForWrite(
    const std::optional<std::string>& path) {
  return openFile(path, 2);
}

std::unique_ptr<AFCFileReference> AFCDirectoryAccess::openForReadWrite(
    const std::optional<std::string>& path) {
  return openFile(path, 3);
}

// ---- Factories of AMDevice -----------------------------------------------------------------

std::unique_ptr<AFCMediaDirectory> AMDevice::newAFCMediaDirectory() {
  return newService<AFCMediaDirectory>(
      [this](AFCMediaDirectory& d) { return d.initWithAMDevice(*this); });
}

std::unique_ptr<AFCCrashLogDirectory> AMDevice::newAFCCrashLogDirectory() {
  return newService<AFCCrashLogDirectory>(
      [this](AFCCrashLogDirectory& d) { return d.initWithAMDevice(*this); });
}

std::unique_ptr<AFCRootDirectory> AMDevice::newAFCRootDirectory() {
  return newService<AFCRootDirectory>(
      [this](AFCRootDirectory& d) { return d.initWithAMDevice(*this); });
}

std::unique_ptr<AFCApplicationDirectory> AMDevice::newAFCApplicationDirectory(
    const std::string& bundleId) {
  return newService<AFCApplicationDirectory>([this, &bundleId](AFCApplicationDirectory& d) {
    return d.initWithAMDevice(*this, bundleId);
  });
}
