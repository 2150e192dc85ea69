// AMService: service start, message exchange over the service socket, delegate, last error.
#include "AMService.h"

#include <cerrno>

#include "AMDevice.h"
#include "ServiceFraming.h"
#include "qxp/mobile_device.h"

std::unique_ptr<AMService> AMService::serviceWithName(const std::string& name, AMDevice& device) {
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

bool AMService::refuseOutOfStep() {
  if (!mOutOfStep) return false;
  setLastError("Service is out of step after: " + *mOutOfStep);
  return true;
}

void AMService::markOutOfStep(const std::string& reason) {
  if (!mOutOfStep) mOutOfStep = reason;
}

bool AMService::sendXMLRequest(const PlistValue& request) {
  if (refuseOutOfStep()) return false;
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
    if (failure->partial) markOutOfStep(failure->text);
    setLastError(failure->text);
    return false;
  }
  clearLastError();
  return true;
}

std::optional<PlistValue> AMService::readXMLReply() {
  if (refuseOutOfStep()) return std::nullopt;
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
  // Part of the message, or the whole of one still owed, may yet come: the next read would
  // take it for its own.
  if (!reply.endOfStream) markOutOfStep(reply.error);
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
