// Text checks and conversions, as the framework's string objects make them: a string object
// is made from UTF-8 bytes (refused unless well-formed) or from UTF-16 units (any units), and
// its units are written out in another encoding into a bounded buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qxp {

// True when text is well-formed UTF-8: shortest forms only, no surrogate code points and
// nothing above U+10FFFF. An empty text is well-formed. Any thread.
bool IsValidUtf8(std::string_view text);

// The UTF-16 units of a well-formed UTF-8 text (characters beyond U+FFFF as surrogate
// pairs). False, with units untouched, when IsValidUtf8 refuses the text. Any thread.
bool Utf8ToUtf16(std::string_view text, std::u16string& units);

// The length in UTF-16 units of a name as the file manager's string objects count the names
// it lists, which need not be UTF-8: a well-formed character counts 2 above U+FFFF and 1
// below, and each byte that starts no well-formed sequence counts 1. Any thread.
size_t LenientUtf16Length(std::string_view name);

enum class TextEncoding { kUtf8, kUtf32Le };

// Writes units in encoding into out, at most capacity bytes, character by character: a
// surrogate pair is one character; a lone surrogate is written as the loss character (an
// ASCII byte, or 0 to stop before it). Stops before the first character whose bytes do not
// fit. *written (when given) receives the bytes written; nothing beyond them is touched, and
// no terminator is added. The result is the number of units converted (a pair counts two).
// out may be null only when capacity is 0. Any thread.
size_t EncodeUtf16(std::u16string_view units, TextEncoding encoding, char loss, void* out,
                   size_t capacity, size_t* written);

}  // namespace qxp
