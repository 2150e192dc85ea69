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

bool AMFileRelay::getFileSets(const std::vector<std::string>& sources,
                              qxp::WriteStream& output) {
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
  if (!reply) return false;
  if (const auto* dict = tethrix::ValueAs<PlistDictionary>(reply)) {
    auto error = dict->find("Error");
    if (error != dict->end()) {
      setLastError(tethrix::DescribeValue(error->second));
      return false;
    }
  }
  return slurpInto(output);
}

bool AMFileRelay::slurpInto(qxp::WriteStream& output) {
  bool openedHere = false;
  if (output.status() == qxp::StreamStatus::kNotOpen) {
    output.open();
    openedHere = true;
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
