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
  size_t units = 0;
  for (size_t i = 0; i < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length > 1 && !IsValidUtf8(name.substr(i, length))) length = 0;
    units += length == 4 ? 2 : 1;
    i += length == 0 ? 1 : length;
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
