// UTF-8 well-formedness and the string objects' conversions between UTF-8, UTF-16 and UTF-32.
#include "qxp/text.h"

#include <cstdint>
#include <cstring>

#include "plistCpp/PlistUtf8.hpp"

namespace qxp {

bool IsValidUtf8(std::string_view s) { return Plist::validUtf8(s.data(), s.size()); }

bool Utf8ToUtf16(std::string_view s, std::u16string& units) {
  std::u16string out;
  out.reserve(s.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    uint32_t cp;
    if (!Plist::nextUtf8(p, end, cp)) return false;
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xd800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + ((cp - 0x10000) & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  units = std::move(out);
  return true;
}

size_t LenientUtf16Length(std::string_view name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
  const unsigned char* end = p + name.size();
  size_t units = 0;
  while (p < end) {
    uint32_t cp;
    if (Plist::nextUtf8(p, end, cp)) {
      units += cp >= 0x10000 ? 2 : 1;
    } else {
      ++units;  // a byte that starts no well-formed character
      ++p;
    }
  }
  return units;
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
    char bytes[4];
    size_t n = 4;
    if (encoding == TextEncoding::kUtf32Le) {
      for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>(cp >> (8 * k));
    } else {
      n = static_cast<size_t>(Plist::encodeUtf8(cp, bytes));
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
