// Message framing of the device services (ServiceFraming.h).
#include "ServiceFraming.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "plistCpp/Plist.hpp"

namespace tethrix {
namespace {

// Bytes the body buffer grows by at a time, so memory follows what arrives.
constexpr size_t kBodyPiece = 1u << 20;

// Sends until `length` bytes went; the count that went.
size_t SendAll(const SendBytes& send, const char* bytes, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    ssize_t n = send(bytes + sent, length - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  return sent;
}

// Receives into buffer until `length` bytes came; the count that came. *closed tells whether
// a short count is the peer's end of the stream (rather than a failure).
size_t ReceiveAll(const ReceiveBytes& receive, char* buffer, size_t length, bool* closed) {
  size_t got = 0;
  *closed = false;
  while (got < length) {
    ssize_t n = receive(buffer + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *closed = n == 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

std::optional<SendFailure> SendMessage(const SendBytes& send, const PlistValue& request) {
  std::vector<char> xml;
  try {
    Plist::writePlistXML(xml, request);
  } catch (...) {
    return SendFailure{"Can't convert request to XML", false};
  }
  uint32_t n = static_cast<uint32_t>(xml.size());
  const char prefix[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  size_t sent = SendAll(send, prefix, sizeof prefix);
  if (sent != sizeof prefix) return SendFailure{"Can't send message size", sent > 0};
  if (SendAll(send, xml.data(), xml.size()) != xml.size())
    return SendFailure{"Can't send message text", true};
  return std::nullopt;
}

ReplyRead ReceiveMessage(const ReceiveBytes& receive, uint32_t maxLength) {
  ReplyRead reply;
  unsigned char prefix[4];
  bool closed = false;
  size_t got = ReceiveAll(receive, reinterpret_cast<char*>(prefix), sizeof prefix, &closed);
  if (got != sizeof prefix) {
    reply.error = "Can't receive reply size";
    reply.endOfStream = got == 0 && closed;
    return reply;
  }
  uint32_t n = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) |
               (uint32_t{prefix[2]} << 8) | uint32_t{prefix[3]};
  if (n == 0) {
    reply.kind = ReplyRead::kEmpty;
    return reply;
  }
  char text[128];
  if (n > maxLength) {
    snprintf(text, sizeof text, "Reply of %u bytes is longer than the %u bytes allowed", n,
             maxLength);
    reply.error = text;
    return reply;
  }
  std::vector<char> body;
  try {
    while (body.size() < n) {
      size_t at = body.size();
      body.resize(at + std::min<size_t>(kBodyPiece, n - at));
      size_t got = ReceiveAll(receive, body.data() + at, body.size() - at, &closed);
      if (at + got < body.size()) {
        snprintf(text, sizeof text, "Reply was truncated, expected %d more bytes",
                 static_cast<int>(n - (at + got)));
        reply.error = text;
        return reply;
      }
    }
  } catch (const std::bad_alloc&) {
    snprintf(text, sizeof text, "Reply was truncated, expected %d more bytes",
             static_cast<int>(n - body.size()));
    reply.error = text;
    return reply;
  }
  try {
    Plist::readPlist(body.data(), static_cast<int64_t>(body.size()), reply.value);
    reply.kind = ReplyRead::kValue;
  } catch (...) {
    // Plist::Error, the text conversion's "Conversion failed", an exhausted allocation.
    reply.kind = ReplyRead::kUnparsable;
    reply.value = PlistValue();
  }
  return reply;
}

}  // namespace tethrix
