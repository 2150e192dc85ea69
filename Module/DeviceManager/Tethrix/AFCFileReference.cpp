// AFCFileReference: reads, writes, seeks and closes one device file.
#include "AFCFileReference.h"

#include <cstdio>

AFCFileReference::AFCFileReference(const std::string& path, qxp::AFCFileRef reference,
                                   qxp::AFCConnectionRef afc) {
  initWithPath(path, reference, afc);
}

bool AFCFileReference::initWithPath(const std::string&, qxp::AFCFileRef reference,
                                    qxp::AFCConnectionRef afc) {
  if (mRef != 0) return false;
  mRef = reference;
  mAfc = afc;
  return true;
}

AFCFileReference::~AFCFileReference() { closeFile(); }

bool AFCFileReference::checkStatus(qxp::MDStatus status, const char* label) {
  if (status == 0) {
    clearLastError();
    return true;
  }
  char text[128];
  snprintf(text, sizeof text, "%s failed: %d", label, static_cast<int32_t>(status));
  setLastError(text);
  return false;
}

bool AFCFileReference::ensureFileIsOpen() {
  if (mRef != 0) return true;
  setLastError("File is not open");
  return false;
}

bool AFCFileReference::closeFile() {
  if (!ensureFileIsOpen()) return false;
  if (!checkStatus(qxp::AFCFileRefClose(mAfc, mRef), "AFCFileRefClose")) return false;
  mRef = 0;
  return true;
}

bool AFCFileReference::seek(int64_t offset, int mode) {
  if (!ensureFileIsOpen()) return false;
  // The origin code goes through as the device reads it (a negative one stays invalid).
  return checkStatus(qxp::AFCFileRefSeek(mAfc, mRef, offset, static_cast<uint64_t>(mode)),
                     "AFCFileRefSeek");
}

bool AFCFileReference::tell(uint64_t* position) {
  if (!ensureFileIsOpen()) return false;
  return checkStatus(qxp::AFCFileRefTell(mAfc, mRef, position), "AFCFileRefTell");
}

uint32_t AFCFileReference::readN(uint32_t n, void* bytes) {
  if (!ensureFileIsOpen()) return 0;
  uint32_t length = n;
  if (!checkStatus(qxp::AFCFileRefRead(mAfc, mRef, bytes, &length), "AFCFileRefRead")) return 0;
  // A device that claims more than was asked for cannot have written it into the buffer.
  if (length > n) {
    setLastError("AFCFileRefRead failed: read more than asked for");
    return 0;
  }
  return length;
}

bool AFCFileReference::writeN(uint32_t n, const void* bytes) {
  if (!ensureFileIsOpen()) return false;
  if (n == 0) {
    clearLastError();
    return true;
  }
  return checkStatus(qxp::AFCFileRefWrite(mAfc, mRef, bytes, n), "AFCFileRefWrite");
}

bool AFCFileReference::writeNSData(const PlistByteArray& data) {
  if (data.size() > UINT32_MAX) {
    if (!ensureFileIsOpen()) return false;
    // Cut to 32 bits the count would write a part and report the whole as written.
    setLastError("Data is too large to write");
    return false;
  }
  return writeN(static_cast<uint32_t>(data.size()), data.data());
}

bool AFCFileReference::setFileSize(uint64_t size) {
  if (!ensureFileIsOpen()) return false;
  return checkStatus(qxp::AFCFileRefSetFileSize(mAfc, mRef, size), "AFCFileRefSetFileSize");
}
