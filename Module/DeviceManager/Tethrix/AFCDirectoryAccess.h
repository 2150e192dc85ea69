// AFCDirectoryAccess: one AFC connection on a device-service socket, with the device's file
// system as operations on device paths: information, listings, folders, removal, renaming,
// links, modification times, opening files, and copies between local and device files.
// Four subclasses open the connection over four device services; AMDevice's
// newAFC...Directory factories make them.
//
// Results are nullopt, false or null on failure, with the last error (lasterror()) saying
// why; every operation on an object without a connection fails with "Connection is not
// open". File references opened here borrow the connection: close or drop them first.
// No lock: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AFCFileReference.h"
#include "AMService.h"
#include "plistCpp/PlistDate.hpp"
#include "plistCpp/PlistValue.hpp"
#include "qxp/mobile_device.h"

class AFCDirectoryAccess : public AMService {
 public:
  // Notifications of copyLocalFileToRemoteFile, posted on the default notification centre
  // with this object as sender and one dictionary per copy ("Source", "Target", "Size",
  // "Done"; the two counts as 32-bit signed numbers).
  static constexpr const char* kCopyBeginNotification = "AFCFileCopyBegin";
  static constexpr const char* kCopyProgressNotification = "AFCFileCopyProgress";
  static constexpr const char* kCopyDoneNotification = "AFCFileCopyDone";
  // Bytes per piece of a copy, both ways.
  static constexpr uint32_t kCopyPieceSize = 10240;
  // Deepest folder level recursiveDirectoryContents walks (a link loop on the device would
  // otherwise go on until the stack runs out).
  static constexpr int kMaxListingDepth = 256;

  // Logs "deallocating <description>" and closes an open connection; the base closes the
  // socket.
  ~AFCDirectoryAccess() override;

  // ---- Information ----
  // The device's file-system pairs: digit-only values as numbers, the rest as texts.
  std::optional<PlistDictionary> deviceInfo();
  // The path's pairs as deviceInfo gives them, "path" set to the argument, and "st_mtime" and
  // "st_birthtime" (nanoseconds since 1970) as dates in whole seconds, cut toward zero.
  std::optional<PlistDictionary> getFileInfo(const std::optional<std::string>& path);
  // True when the device has the path; false leaves an earlier last error as it was.
  bool fileExistsAtPath(const std::optional<std::string>& path);
  // Entry names of a folder, in the device's order, without "." and "..".
  std::optional<std::vector<std::string>> directoryContents(const std::optional<std::string>& path);
  // The path and everything below it, sorted: folders with a trailing "/", the rest without.
  // Fails (nullopt) when any folder in it cannot be opened, or below kMaxListingDepth levels.
  std::optional<std::vector<std::string>> recursiveDirectoryContents(
      const std::optional<std::string>& path);

  // ---- Changes ----
  bool mkdir(const std::optional<std::string>& path);
  bool unlink(const std::optional<std::string>& path);
  bool rename(const std::optional<std::string>& oldPath, const std::optional<std::string>& newPath);
  // A hard link at `path` to `target`.
  bool link(const std::optional<std::string>& path, const std::optional<std::string>& target);
  // A symbolic link at `path` whose text is `target`.
  bool symlink(const std::optional<std::string>& path, const std::optional<std::string>& target);
  // Sets the modification time; a date before 1970 (or past the nanosecond range) is refused.
  bool setmodtime(const std::optional<std::string>& path, const std::optional<Plist::Date>& date);
  // Runs the operation on the connection and releases it (on every path); `label` names the
  // caller.
  bool processOp(qxp::AFCOperationRef operation, const char* label);

  // ---- Files ----
  // A new reference to the opened file; null on failure. Write creates a missing file.
  std::unique_ptr<AFCFileReference> openForRead(const std::optional<std::string>& path);
  std::unique_ptr<AFCFileReference> openForWrite(const std::optional<std::string>& path);
  std::unique_ptr<AFCFileReference> openForReadWrite(const std::optional<std::string>& path);

  // ---- Copies (pieces of kCopyPieceSize bytes; neither direction overwrites) ----
  // A local file into a new device file, with the copy notifications. It goes on only when
  // the device says the path is not there; an information call that fails otherwise fails
  // the copy with its text, before anything is opened.
  bool copyLocalFileToRemoteFile(const std::string& localPath, const std::string& remotePath);
  // A local file, link or folder tree into a device folder, under its own name. Local links
  // to folders are followed (a loop back into the tree is refused); other links are copied as
  // links. The first entry that fails ends the copy; what was copied before stays.
  bool copyLocalFileToRemoteDir(const std::string& localPath, const std::string& remoteDir);
  // A device file into a new local file (created exclusively, never through a link).
  bool copyRemoteFileToLocalFile(const std::string& remotePath, const std::string& localPath);

  // Closes the connection ("disconnecting" on the console log); later operations fail with
  // "Connection is not open". Without a connection it does nothing.
  void close();
  bool isOpen() const { return mAfc != nullptr; }

  // "<class name: address>".
  std::string description() const;

 protected:
  explicit AFCDirectoryAccess(const char* className) : mClassName(className) {}
  // Starts the named service and opens the AFC connection on its socket.
  bool initWithService(const char* serviceName, AMDevice& device);
  // Opens the AFC connection on the base's socket ("AFCConnectionOpen failed: %d" logged).
  bool openConnection();

 private:
  // 0 clears the last error; any other status sets "<label> failed: Return code = 0x%04X".
  bool checkStatus(qxp::MDStatus status, const char* label);
  bool ensureConnectionIsOpen();
  bool ensurePath(const std::optional<std::string>& path, const char* nilText);
  PlistDictionary readAfcDictionary(qxp::AFCIteratorRef iterator);
  void fix_date_entry(const char* key, PlistDictionary& dictionary);
  std::unique_ptr<AFCFileReference> openFile(const std::optional<std::string>& path, uint64_t mode);
  bool makeLink(const std::optional<std::string>& path, const std::optional<std::string>& target,
                int64_t type);
  bool read_dir(const std::string& path, int depth, std::vector<std::string>& out);
  bool copyIntoDir(const std::string& localPath, const std::string& remoteDir,
                   std::vector<std::pair<uint64_t, uint64_t>>& ancestors);
  // True only when the device answers that nothing is at the path (status 8); otherwise false
  // with "Won't overwrite existing file" or the information call's failure text.
  bool remoteFileIsMissing(const std::string& remotePath);

  const char* mClassName;
  qxp::AFCConnectionRef mAfc = nullptr;
};

// "com.apple.afc": the media folder.
class AFCMediaDirectory : public AFCDirectoryAccess {
 public:
  AFCMediaDirectory() : AFCDirectoryAccess("AFCMediaDirectory") {}
  bool initWithAMDevice(AMDevice& device);
};

// "com.apple.crashreportcopymobile": the crash logs.
class AFCCrashLogDirectory : public AFCDirectoryAccess {
 public:
  AFCCrashLogDirectory() : AFCDirectoryAccess("AFCCrashLogDirectory") {}
  bool initWithAMDevice(AMDevice& device);
};

// "com.apple.afc2": the whole file system.
class AFCRootDirectory : public AFCDirectoryAccess {
 public:
  AFCRootDirectory() : AFCDirectoryAccess("AFCRootDirectory") {}
  bool initWithAMDevice(AMDevice& device);
};

// "com.apple.mobile.house_arrest": one application's container. The container request
// ({"Command": "VendContainer", "Identifier": bundle identifier}) and its reply go over the
// service socket; the AFC connection is then opened on the same socket. A reply with "Error"
// fails ("House Arrest failed, <error>" on the console log).
class AFCApplicationDirectory : public AFCDirectoryAccess {
 public:
  AFCApplicationDirectory() : AFCDirectoryAccess("AFCApplicationDirectory") {}
  bool initWithAMDevice(AMDevice& device, const std::optional<std::string>& bundleIdentifier);
};
