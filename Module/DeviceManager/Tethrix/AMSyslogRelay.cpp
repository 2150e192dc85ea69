// AMSyslogRelay: start, the stream client, records cut at zero bytes and carried over reads.
#include "AMSyslogRelay.h"

#include <cstring>

#include "qxp/console_log.h"
#include "qxp/run_loop.h"
#include "qxp/text.h"

bool AMSyslogRelay::initWithAMDevice(AMDevice& device, AMTarget* listener,
                                     const std::string& message) {
  if (!initWithName("com.apple.syslog_relay", device)) return false;
  mListener = listener;
  mMessage = message;
  mReadstream = inputStreamFromSocket();
  if (!mReadstream) {
    qxp::ConsoleLog("couldn't create read stream");
    return true;
  }
  const uint32_t events = qxp::kStreamEventOpenCompleted | qxp::kStreamEventHasBytesAvailable |
                          qxp::kStreamEventCanAcceptBytes | qxp::kStreamEventErrorOccurred |
                          qxp::kStreamEventEndEncountered;
  if (!mReadstream->setClient(events, AMSyslogRelayCallBack, this)) {
    qxp::ConsoleLog("couldn't set client");
    return true;
  }
  mReadstream->scheduleInRunLoop(qxp::RunLoop::Main());
  if (!mReadstream->open()) qxp::ConsoleLog("stream did not open");
  return true;
}

AMSyslogRelay::~AMSyslogRelay() {
  if (socket() != 0 && mReadstream) {
    mReadstream->unscheduleFromRunLoop(qxp::RunLoop::Main());
    mReadstream->close();
    mReadstream.reset();
  }
}

void AMSyslogRelayCallBack(qxp::ReadStream* stream, qxp::StreamEvent event, void* context) {
  if (stream && context) static_cast<AMSyslogRelay*>(context)->streamEvent(*stream, event);
}

void AMSyslogRelay::streamEvent(qxp::ReadStream& stream, qxp::StreamEvent event) {
  if (event == qxp::kStreamEventEndEncountered) {
    // The device closed the log: its last record is as whole as it will get.
    if (!mPending.empty()) deliver(mPending);
    mPending.clear();
    return;
  }
  if (event != qxp::kStreamEventHasBytesAvailable) return;
  // One byte more than a read fills, so that the terminator never costs a byte of log.
  char buffer[kReadSize + 1];
  ssize_t n = stream.read(reinterpret_cast<uint8_t*>(buffer), kReadSize);
  if (n <= 0) return;
  buffer[n] = '\0';
  takeBytes(buffer, static_cast<size_t>(n));
}

namespace {
// The length of the longest start of `text` that does not end inside a UTF-8 character: a
// character whose lead byte is among the last three and whose bytes run past the end is left
// out. Bytes that are no UTF-8 are cut where they stand.
size_t CharacterBoundary(const std::string& text) {
  const size_t size = text.size();
  for (size_t back = 1; back <= 4 && back <= size; ++back) {
    const unsigned char byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back && byte >= 0xC0 ? size - back : size;
  }
  return size;
}
}  // namespace

void AMSyslogRelay::takeBytes(const char* bytes, size_t length) {
  size_t at = 0;
  while (at < length) {
    if (mPending.empty()) {
      while (at < length && bytes[at] == '\n') ++at;  // line feeds before a record
      if (at == length) break;
    }
    const void* zero = std::memchr(bytes + at, '\0', length - at);
    if (!zero) {
      mPending.append(bytes + at, length - at);
      if (mPending.size() >= kMaxRecord) {
        // Delivered in part, between two characters, so both parts stay text.
        const size_t cut = CharacterBoundary(mPending);
        deliver(mPending.substr(0, cut));
        mPending.erase(0, cut);
      }
      break;
    }
    size_t end = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
    mPending.append(bytes + at, end - at);
    if (!mPending.empty()) deliver(mPending);
    mPending.clear();
    at = end + 1;
  }
}

void AMSyslogRelay::deliver(const std::string& record) {
  if (!mListener || !mListener->respondsToSelector(mMessage)) return;
  mListener->performSelector(mMessage,
                             qxp::IsValidUtf8(record) ? PlistValue(record) : PlistValue());
}
