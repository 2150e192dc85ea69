// AMService: service start, message exchange over the service socket, delegate, last error.
#include "AMService.h"

#include <cerrno>

#include "AMDevice.h"
#include "ServiceFraming.h"
#include "qxp/mobile_device.h"

std::unique_ptr<AMService> AMService::serviceWithName(const std::string& name,
                                                      AMDevice& device) {
  std::unique_ptr<AMService> service(new AMService);
  if (!service->initWithName(name, device)) return nullptr;
  return service;
}

bool AMService::initWithName(const std::string& name, AMDevice& device) {
  if (mService != 0) return false;  // one socket per object
  mDelegate = nullptr;
  mService = device._startService(name.c_str());
  return mService != 0;
}

AMService::~AMService() {
  if (mService != 0) qxp::MDSocketClose(mService);
}

bool AMService::sendXMLRequest(const PlistValue& request) {
  const int32_t socket = mService;
  auto failure = tethrix::SendMessage(
      [socket](const void* bytes, size_t length) -> ssize_t {
        if (socket == 0) {  // never started: descriptor 0 is not ours
          errno = EBADF;
          return -1;
        }
        return qxp::MDSocketSend(socket, bytes, length);
      },
      request);
  if (failure) {
    setLastError(*failure);
    return false;
  }
  clearLastError();
  return true;
}

std::optional<PlistValue> AMService::readXMLReply() {
  const int32_t socket = mService;
  tethrix::ReplyRead reply = tethrix::ReceiveMessage(
      [socket](void* buffer, size_t length) -> ssize_t {
        if (socket == 0) {
          errno = EBADF;
          return -1;
        }
        return qxp::MDSocketRecv(socket, buffer, length);
      },
      kMaxReplyLength);
  switch (reply.kind) {
    case tethrix::ReplyRead::kValue:
      clearLastError();
      return std::move(reply.value);
    case tethrix::ReplyRead::kEmpty:
      return std::nullopt;
    case tethrix::ReplyRead::kUnparsable:
      clearLastError();
      return std::nullopt;
    case tethrix::ReplyRead::kFailed:
      break;
  }
  setLastError(reply.error);
  return std::nullopt;
}

std::unique_ptr<qxp::ReadStream> AMService::inputStreamFromSocket() {
  return qxp::CreateSocketReadStream(mService);
}

void AMService::performDelegateSelector(const std::string& selector, const PlistValue& object) {
  if (mDelegate && mDelegate->respondsToSelector(selector))
    mDelegate->performSelector(selector, object);
}
