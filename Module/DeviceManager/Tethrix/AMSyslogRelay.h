// AMSyslogRelay: the device's live system log ("com.apple.syslog_relay"), cut into records
// that a listener receives on the main thread's run loop. A record is the text from the first
// byte that is not a line feed up to the next zero byte; it may hold line feeds after its
// first byte. A record that spans reads is carried over and delivered whole, once.
#pragma once

#include <memory>
#include <string>

#include "AMService.h"
#include "qxp/stream.h"

class AMSyslogRelay : public AMService {
 public:
  // The bytes the relay takes from the socket per read.
  static constexpr size_t kReadSize = 16384;
  // An unfinished record longer than this is delivered as far as it goes (up to the last
  // whole UTF-8 character; the rest starts the next part), so that a device that never ends
  // its record cannot grow the relay's memory without bound.
  static constexpr size_t kMaxRecord = 1u << 20;

  AMSyslogRelay() = default;
  // Takes the stream off the main run loop and closes it (waiting for a delivery under way
  // on another thread); the base then closes the socket. Not from inside the listener.
  ~AMSyslogRelay() override;

  // Starts the service, then reads it on the main thread's run loop: each record goes to
  // the listener's `message` operation with the record as its one object, a UTF-8 text (no
  // value when the device's bytes are not UTF-8). The listener (not owned) must outlive the
  // relay. False only when the service does not start; a stream that cannot be made, given a
  // client or opened is logged ("couldn't create read stream", "couldn't set client",
  // "stream did not open") and the relay then delivers nothing.
  bool initWithAMDevice(AMDevice& device, AMTarget* listener, const std::string& message);

  // Handles one stream event (the stream's client; the main thread).
  void streamEvent(qxp::ReadStream& stream, qxp::StreamEvent event);

 private:
  // Delivers the finished records of `bytes` after the carried-over tail; keeps the rest.
  void takeBytes(const char* bytes, size_t length);
  void deliver(const std::string& record);

  std::unique_ptr<qxp::ReadStream> mReadstream;
  AMTarget* mListener = nullptr;
  std::string mMessage;
  std::string mPending;  // the start of a record whose zero byte has not come yet
};

// The stream client: hands the event to the relay in `context`.
void AMSyslogRelayCallBack(qxp::ReadStream* stream, qxp::StreamEvent event, void* context);
