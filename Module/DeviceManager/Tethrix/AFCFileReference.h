// AFCFileReference: one open file on the device, on the AFC connection of the
// AFCDirectoryAccess that opened it. Keeps the text of its last failure.
//
// The connection is borrowed, never closed here: close (or drop) every file reference before
// the directory-access object that opened it is closed or destroyed. One thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plistCpp/PlistValue.hpp"
#include "qxp/mobile_device.h"

class AFCFileReference {
 public:
  // Wraps an open file handle of `afc` (initWithPath); the path is not kept.
  AFCFileReference(const std::string& path, qxp::AFCFileRef reference, qxp::AFCConnectionRef afc);
  AFCFileReference() = default;
  // Takes the handle and the connection of a file that is not open yet; false (and nothing
  // changed) when this reference already holds an open file.
  bool initWithPath(const std::string& path, qxp::AFCFileRef reference, qxp::AFCConnectionRef afc);
  // Closes the file when it is still open.
  ~AFCFileReference();
  AFCFileReference(const AFCFileReference&) = delete;
  AFCFileReference& operator=(const AFCFileReference&) = delete;

  // Every operation fails with "File is not open" on a closed file; a failed device call
  // leaves "<function> failed: <status in decimal>". Success clears the last error.

  // On success the handle is dropped; a failed close keeps the file open.
  bool closeFile();
  // Origin 0 from the start, 1 from the current position, 2 from the end (passed through).
  bool seek(int64_t offset, int mode);
  bool tell(uint64_t* position);
  // Reads up to n bytes into bytes (room for n); the count read, 0 at the end of the file and
  // on failure (then lasterror() is set, at the end it is clear).
  uint32_t readN(uint32_t n, void* bytes);
  // n = 0 succeeds without a device call (on an open file).
  bool writeN(uint32_t n, const void* bytes);
  // Data of 4 GiB or more is refused ("Data is too large to write").
  bool writeNSData(const PlistByteArray& data);
  bool setFileSize(uint64_t size);

  const std::optional<std::string>& lasterror() const { return mLasterror; }
  bool isOpen() const { return mRef != 0; }

 private:
  void clearLastError() { mLasterror.reset(); }
  void setLastError(const std::string& text) { mLasterror = text; }
  bool checkStatus(qxp::MDStatus status, const char* label);
  bool ensureFileIsOpen();

  qxp::AFCFileRef mRef = 0;
  qxp::AFCConnectionRef mAfc = nullptr;
  std::optional<std::string> mLasterror;
};
