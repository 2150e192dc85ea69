// AMFileRelay: the device's file relay ("com.apple.mobile.file_relay"). One request per object
// names file sets; the device answers with a reply and then sends an archive of them on the
// same socket until it closes, which the relay copies into the caller's stream.
#pragma once

#include <string>
#include <vector>

#include "AMService.h"
#include "qxp/stream.h"

class AMFileRelay : public AMService {
 public:
  AMFileRelay() = default;
  bool initWithAMDevice(AMDevice& device);

  // Asks for the file sets and copies the archive into `output` to its end. False with the
  // last error "AlreadyUsed" for a second request (nothing is sent), the reply's "Error"
  // value, "Malformed reply" for a reply that is no dictionary (nothing is copied), a framing
  // text, or a copy failure (see slurpInto). A failed request uses the relay up too.
  bool getFileSets(const std::vector<std::string>& sources, qxp::WriteStream& output);
  bool getFileSet(const std::string& source, qxp::WriteStream& output);

  // Copies what the socket delivers, in pieces of 1024 bytes, into `output` until the device
  // closes. Opens `output` when it is not open yet, and then closes it again. False with the
  // last error "Can't open output stream" or "Output stream is not open" (nothing is read;
  // the stream's reason follows after ": " when it gives one), "File truncated on write,
  // nr=%ld nw=%ld" or the read stream's error text.
  bool slurpInto(qxp::WriteStream& output);

 private:
  bool mUsed = false;
};
