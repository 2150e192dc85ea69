// Strict UTF-8, the library's one decoder and encoder: the codec's text, the platform's string
// conversions and the utility library's encodings all use these (the codec is the lowest layer,
// so every other one may include it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Plist {

// Decodes one UTF-8 character at p (p < end) into c and steps past it; false (p unchanged) for
// a malformed, overlong or cut-off sequence, a surrogate or a value above U+10FFFF.
inline bool nextUtf8(const unsigned char*& p, const unsigned char* end, uint32_t& c) {
  c = *p;
  if (c < 0x80) {
    ++p;
    return true;
  }
  int extra;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, c &= 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, c &= 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, c &= 0x07;
  } else {
    return false;
  }
  if (end - p <= extra) return false;
  for (int i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  p += extra + 1;
  return true;
}

// Writes the UTF-8 form of the code point c (below 0x110000) at out; returns its length, 1 to
// 4. A surrogate gets the three-byte form that callers passing unpaired units through want.
inline int encodeUtf8(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

inline void appendUtf8(std::string& out, uint32_t c) {
  char buf[4];
  out.append(buf, static_cast<size_t>(encodeUtf8(c, buf)));
}

// Whether n bytes are valid UTF-8 (ASCII runs are skipped eight bytes at a time).
inline bool validUtf8(const char* text, size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + n;
  while (p < end) {
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    uint32_t c;
    if (!nextUtf8(p, end, c)) return false;
  }
  return true;
}

}  // namespace Plist
