// AMMobileSync: version exchange, the contacts request and the farewell.
#include "AMMobileSync.h"

#include "ValueDescription.h"
#include "plistCpp/PlistDate.hpp"
#include "qxp/console_log.h"

namespace {
void LogReply(const std::optional<PlistValue>& reply) {
  qxp::ConsoleLog("%s", tethrix::DescribeValue(reply).c_str());
}
}  // namespace

bool AMMobileSync::initWithAMDevice(AMDevice& device) {
  if (!initWithName("com.apple.mobilesync", device)) return false;
  qxp::ConsoleLog("waiting for the version exchange");
  LogReply(readXMLReply());
  qxp::ConsoleLog("sending OK");
  sendXMLRequest(PlistArray{std::string("DLMessageVersionExchange"), std::string("DLVersionsOk"),
                            100LL, 100LL});
  LogReply(readXMLReply());
  return true;
}

AMMobileSync::~AMMobileSync() {
  sendXMLRequest(PlistArray{std::string("DLMessageDisconnect"),
                            std::string("So long and thanks for all the fish")});
}

std::optional<PlistValue> AMMobileSync::getContactData() {
  const PlistArray records{std::string("SDMessageGetAllRecordsFromDevice"),
                           std::string("com.apple.Contacts"),
                           std::string("---"),
                           Plist::Date(),
                           106LL,
                           std::string("___EmptyParameterString___")};
  const PlistArray message{std::string("DLMessageProcessMessage"), records};
  qxp::ConsoleLog("sending %s", tethrix::DescribeValue(PlistValue(message)).c_str());
  if (sendXMLRequest(message)) {
    qxp::ConsoleLog("waiting reply");
    LogReply(readXMLReply());
  }
  return std::nullopt;
}
