// The device services' reply reader on arbitrary peer bytes: the length prefix, a body that
// arrives in pieces of varying sizes, the property-list parse. Nothing may escape or crash, a
// failure counts as the end of the stream only when no byte of the message came,
// memory follows the bytes that arrive, and a reply that parsed goes out through the framed
// writer as exactly its length and its XML, which the framed reader reads back as the codec
// reads that XML.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ServiceFraming.h"
#include "plistCpp/Plist.hpp"

namespace {

// Receives from a byte string in pieces whose sizes the seed chooses.
struct Source {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t seed;
  ssize_t operator()(void* buffer, size_t length) {
    if (at == size) return 0;
    seed = seed * 1103515245u + 12345u;
    size_t piece = 1 + (seed >> 16) % 37;
    size_t n = std::min({length, piece, size - at});
    std::memcpy(buffer, data + at, n);
    at += n;
    return static_cast<ssize_t>(n);
  }
};

std::string Xml(const PlistValue& value) {
  std::vector<char> xml;
  Plist::writePlistXML(xml, value);
  return std::string(xml.begin(), xml.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Source source{data + 1, size - 1, 0, data[0]};
  tethrix::ReplyRead reply = tethrix::ReceiveMessage(std::ref(source), 1u << 20);
  if (reply.kind != tethrix::ReplyRead::kValue) {
    if (reply.kind == tethrix::ReplyRead::kFailed && reply.error.empty()) std::abort();
    // Only an end before the message's first byte leaves nothing of it unread.
    if (reply.endOfStream && (reply.kind != tethrix::ReplyRead::kFailed || size != 1)) std::abort();
    return 0;
  }
  std::string first;
  try {
    first = Xml(reply.value);
  } catch (const Plist::Error&) {
    return 0;  // a value the reader accepts but XML cannot hold
  }
  // The framed writer sends exactly the length and the XML; the framed reader, given those
  // bytes in pieces, gives what the codec reads from the XML itself.
  std::string wire;
  auto failure = tethrix::SendMessage(
      [&wire](const void* bytes, size_t length) -> ssize_t {
        wire.append(static_cast<const char*>(bytes), length);
        return static_cast<ssize_t>(length);
      },
      reply.value);
  const uint32_t n = static_cast<uint32_t>(first.size());
  const std::string prefix{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  if (failure || wire != prefix + first) std::abort();
  PlistValue direct;
  try {
    Plist::readPlist(first.data(), static_cast<int64_t>(first.size()), direct);
  } catch (...) {
    return 0;  // what XML cannot hold is the codec's own round-trip target's concern
  }
  Source back{reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), 0, data[0]};
  tethrix::ReplyRead again = tethrix::ReceiveMessage(std::ref(back), 64u << 20);
  if (again.kind != tethrix::ReplyRead::kValue || Xml(again.value) != Xml(direct)) std::abort();
  return 0;
}
