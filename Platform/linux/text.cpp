// UTF-8 well-formedness and the string objects' conversions between UTF-8, UTF-16 and UTF-32.
#include "qxp/text.h"

#include <cstdint>
#include <cstring>

namespace qxp {

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      len = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += len;
  }
  return true;
}

bool Utf8ToUtf16(std::string_view s, std::u16string& units) {
  if (!IsValidUtf8(s)) return false;
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xd800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + ((cp - 0x10000) & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  units = std::move(out);
  return true;
}

size_t EncodeUtf16(std::u16string_view units, TextEncoding encoding, char loss, void* out,
                   size_t capacity, size_t* written) {
  unsigned char* dst = static_cast<unsigned char*>(out);
  size_t used = 0;
  size_t i = 0;
  while (i < units.size()) {
    uint32_t cp = units[i];
    size_t consumed = 1;
    if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00 &&
        units[i + 1] <= 0xdfff) {
      cp = 0x10000 + ((cp - 0xd800) << 10) + (units[i + 1] - 0xdc00);
      consumed = 2;
    } else if (cp >= 0xd800 && cp <= 0xdfff) {
      if (loss == 0) break;
      cp = static_cast<unsigned char>(loss);
    }
    unsigned char bytes[4];
    size_t n = 0;
    if (encoding == TextEncoding::kUtf32Le) {
      for (n = 0; n < 4; ++n) bytes[n] = static_cast<unsigned char>(cp >> (8 * n));
    } else if (cp < 0x80) {
      bytes[n++] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
      bytes[n++] = static_cast<unsigned char>(0xc0 | (cp >> 6));
      bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      bytes[n++] = static_cast<unsigned char>(0xe0 | (cp >> 12));
      bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3f));
      bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
    } else {
      bytes[n++] = static_cast<unsigned char>(0xf0 | (cp >> 18));
      bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3f));
      bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3f));
      bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
    }
    if (capacity - used < n) break;
    std::memcpy(dst + used, bytes, n);
    used += n;
    i += consumed;
  }
  if (written) *written = used;
  return i;
}

}  // namespace qxp
