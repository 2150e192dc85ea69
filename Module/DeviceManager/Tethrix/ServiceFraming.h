// Message framing of the device services: each message is a four-byte big-endian body length,
// then one property list. Kept apart from the service objects so that the reader can be driven
// by any byte source (the fuzz target feeds it arbitrary peer bytes).
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plistCpp/PlistValue.hpp"

namespace tethrix {

// Moves up to `length` bytes: the count, 0 when the peer closed (receive), -1 with errno set.
using SendBytes = std::function<ssize_t(const void* bytes, size_t length)>;
using ReceiveBytes = std::function<ssize_t(void* buffer, size_t length)>;

struct SendFailure {
  // "Can't convert request to XML", "Can't send message size" or "Can't send message text".
  std::string text;
  // Part of the message went out: the peer now holds the start of a message that never ends.
  bool partial = false;
};

// Writes the request as XML and sends the length and the body whole, continuing short sends
// and retrying interrupted ones. Nullopt on success.
std::optional<SendFailure> SendMessage(const SendBytes& send, const PlistValue& request);

struct ReplyRead {
  enum Kind {
    kValue,       // a parsed body
    kEmpty,       // a length of 0
    kUnparsable,  // a complete body that is no property list
    kFailed,      // no complete message: see error
  } kind = kFailed;
  PlistValue value;
  std::string error;
  // kFailed only: the peer closed before the message's first byte, so nothing of it is left
  // to read. Any other failure leaves the connection inside a message, or with one still owed.
  bool endOfStream = false;
};

// Reads one message: the four length bytes (however many receives that takes), then the
// body, which grows with the bytes that really arrive. A length above maxLength is refused
// before anything is allocated for it. Failure texts: "Can't receive reply size", "Reply was
// truncated, expected %d more bytes", "Reply of %u bytes is longer than the %u bytes allowed".
// Never throws.
ReplyRead ReceiveMessage(const ReceiveBytes& receive, uint32_t maxLength);

}  // namespace tethrix
