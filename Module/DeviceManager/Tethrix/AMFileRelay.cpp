// AMFileRelay: the file-set request, its reply and the archive copied to the caller's stream.
#include "AMFileRelay.h"

#include <cstdio>

#include "DeviceValue.h"
#include "ValueDescription.h"

bool AMFileRelay::initWithAMDevice(AMDevice& device) {
  return initWithName("com.apple.mobile.file_relay", device);
}

bool AMFileRelay::getFileSet(const std::string& source, qxp::WriteStream& output) {
  return getFileSets({source}, output);
}

bool AMFileRelay::getFileSets(const std::vector<std::string>& sources, qxp::WriteStream& output) {
  if (mUsed) {
    setLastError("AlreadyUsed");
    return false;
  }
  mUsed = true;
  PlistArray names(sources.begin(), sources.end());
  PlistDictionary request;
  request["Sources"] = names;
  if (!sendXMLRequest(request)) return false;
  std::optional<PlistValue> reply = readXMLReply();
  const auto* dict = tethrix::ValueAs<PlistDictionary>(reply);
  if (!dict) {
    // No reply (the read's text stands), or one that is no dictionary: no archive follows
    // that the device has vouched for.
    if (reply || !lasterror()) setLastError("Malformed reply");
    return false;
  }
  auto error = dict->find("Error");
  if (error != dict->end()) {
    setLastError(tethrix::DescribeValue(error->second));
    return false;
  }
  return slurpInto(output);
}

namespace {
// The stream's own reason after `text`, when it gives one.
std::string WithReason(const char* text, const qxp::WriteStream& output) {
  std::string reason = output.errorDescription();
  return reason.empty() ? std::string(text) : std::string(text) + ": " + reason;
}
}  // namespace

bool AMFileRelay::slurpInto(qxp::WriteStream& output) {
  bool openedHere = false;
  if (output.status() == qxp::StreamStatus::kNotOpen) {
    if (!output.open()) {
      setLastError(WithReason("Can't open output stream", output));
      return false;
    }
    openedHere = true;
  } else if (output.status() != qxp::StreamStatus::kOpen &&
             output.status() != qxp::StreamStatus::kWriting) {
    setLastError(WithReason("Output stream is not open", output));
    return false;
  }
  bool result = false;
  std::unique_ptr<qxp::ReadStream> input = inputStreamFromSocket();
  if (!input) {
    setLastError("Can't read from the service");
  } else {
    input->open();
    for (;;) {
      uint8_t buffer[1024];
      ssize_t nr = input->read(buffer, sizeof buffer);
      if (nr > 0) {
        ssize_t nw = output.write(buffer, static_cast<size_t>(nr));
        if (nw != nr) {
          char text[96];
          snprintf(text, sizeof text, "File truncated on write, nr=%ld nw=%ld",
                   static_cast<long>(nr), static_cast<long>(nw));
          setLastError(text);
          result = false;
          break;
        }
        continue;
      }
      if (nr == 0) {
        clearLastError();
        result = true;
      } else {
        setLastError(input->errorDescription());
      }
      break;
    }
    input->close();
  }
  if (openedHere) output.close();
  return result;
}
