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

bool SendAll(const SendBytes& send, const char* bytes, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    ssize_t n = send(bytes + sent, length - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Receives into buffer until `length` bytes came; the count that came.
size_t ReceiveAll(const ReceiveBytes& receive, char* buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = receive(buffer + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

std::optional<std::string> SendMessage(const SendBytes& send, const PlistValue& request) {
  std::vector<char> xml;
  try {
    Plist::writePlistXML(xml, request);
  } catch (...) {
    return std::string("Can't convert request to XML");
  }
  uint32_t n = static_cast<uint32_t>(xml.size());
  const char prefix[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  if (!SendAll(send, prefix, sizeof prefix)) return std::string("Can't send message size");
  if (!SendAll(send, xml.data(), xml.size())) return std::string("Can't send message text");
  return std::nullopt;
}

ReplyRead ReceiveMessage(const ReceiveBytes& receive, uint32_t maxLength) {
  ReplyRead reply;
  unsigned char prefix[4];
  if (ReceiveAll(receive, reinterpret_cast<char*>(prefix), sizeof prefix) != sizeof prefix) {
    reply.error = "Can't receive reply size";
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
      size_t got = ReceiveAll(receive, body.data() + at, body.size() - at);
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
