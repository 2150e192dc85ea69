// AMService: the base of every device-service client. It starts its named service through an
// AMDevice, owns the service socket (closed exactly once, when the object goes), exchanges
// property-list messages over it (a four-byte big-endian length, then the body), keeps the
// text of its last failure and calls an optional delegate.
//
// Objects made by AMDevice's new... factories belong to the caller (std::unique_ptr). No lock:
// one request and its reply belong to one caller at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "plistCpp/PlistValue.hpp"
#include "qxp/stream.h"

class AMDevice;

// An object that services call back by operation name (a delegate, a log listener, a
// notification observer). Every operation is optional: the caller asks first whether the
// object answers it. Operations take one object: a dictionary, a text.
class AMTarget {
 public:
  virtual ~AMTarget() = default;
  // The class name console lines show.
  virtual std::string className() const { return "AMTarget"; }
  virtual bool respondsToSelector(const std::string& /*selector*/) const { return false; }
  // The type encoding of the named operation: its result type, then one letter per argument
  // counting the receiver and the operation itself ("v@:@": returns nothing, takes one
  // object). Nullopt when the object has no such operation.
  virtual std::optional<std::string> methodSignature(const std::string& selector) const {
    if (!respondsToSelector(selector)) return std::nullopt;
    return std::string("v@:@");
  }
  // Runs the named operation with its one object; called only when it answers the operation.
  virtual void performSelector(const std::string& /*selector*/, const PlistValue& /*object*/) {}
};

class AMService {
 public:
  // The largest reply body read; a longer announced length is refused before anything is
  // allocated for it.
  static constexpr uint32_t kMaxReplyLength = 64u << 20;

  // A plain service on the device (which must be connected and in a session); null when no
  // socket came back.
  static std::unique_ptr<AMService> serviceWithName(const std::string& name, AMDevice& device);

  // Closes the service socket (once).
  virtual ~AMService();
  AMService(const AMService&) = delete;
  AMService& operator=(const AMService&) = delete;

  // Writes the property list (a dictionary or a list) as XML and sends it as one message;
  // the whole message is sent, however many socket calls that takes. False with the last
  // error "Can't convert request to XML", "Can't send message size" or "Can't send message
  // text"; true clears the last error.
  bool sendXMLRequest(const PlistValue& request);
  // Reads one message and parses its body. Nullopt when no reply came ("Can't receive reply
  // size", "Reply was truncated, expected %d more bytes", or a length above kMaxReplyLength),
  // for a length of 0 (the last error kept) and for a body that does not parse (the last
  // error cleared).
  //
  // A connection is never used out of step. An exchange that stops inside a message (a send
  // that went out in part, a body left unread, a refused length) or before a reply that may
  // still come (a failed receive) leaves the service out of step, and so does a subclass's
  // request whose replies it stops reading before their end (markOutOfStep). From then on
  // both calls fail at once, sending and reading nothing, with the last error "Service is out
  // of step after: " and the first failure's text. Only the peer's end of the stream before a
  // reply's first byte leaves the connection in step (nothing more can come).
  std::optional<PlistValue> readXMLReply();

  // A read stream on the service socket (not yet open; the caller owns it). The stream
  // leaves the socket open: the service closes it when it goes, so the stream goes first.
  std::unique_ptr<qxp::ReadStream> inputStreamFromSocket();

  // Calls the delegate's operation with the object when a delegate is set and answers it.
  void performDelegateSelector(const std::string& selector, const PlistValue& object);

  const std::optional<std::string>& lasterror() const { return mLasterror; }
  // Replaces the text; unlike AMDevice nothing is logged.
  void setLastError(const std::string& text) { mLasterror = text; }
  void clearLastError() { mLasterror.reset(); }

  // Not owned: the delegate outlives the service or is cleared first.
  AMTarget* delegate() const { return mDelegate; }
  void setDelegate(AMTarget* delegate) { mDelegate = delegate; }

  // The service socket; 0 before a successful start.
  int32_t socket() const { return mService; }

  // An object with no service yet: every exchange fails until initWithName succeeds.
  AMService() = default;
  // Starts the named service on the device (connected and in a session); false when no
  // socket came back, or when this object already has one. Subclasses call it first
  // from their own initialiser.
  bool initWithName(const std::string& name, AMDevice& device);

 protected:
  // The request under way stopped reading its replies before their end (`reason`, the text
  // it leaves): later replies of it may still come, so the service takes no further exchange.
  void markOutOfStep(const std::string& reason);

 private:
  // Sets the out-of-step text and gives true when the service is out of step.
  bool refuseOutOfStep();

  int32_t mService = 0;
  std::optional<std::string> mOutOfStep;  // the failure that left the connection out of step
  std::optional<std::string> mLasterror;
  AMTarget* mDelegate = nullptr;
};
