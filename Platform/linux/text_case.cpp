// Case folding through the C library's Unicode character tables (the "C.UTF-8" locale);
// without that locale only ASCII letters are folded.
#include "qxp/text_case.h"

#include <locale.h>
#include <wctype.h>
#include <cstdint>

#include "plistCpp/PlistUtf8.hpp"
#include "qxp/text.h"

namespace qxp {
namespace {

locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

uint32_t Lower(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  locale_t locale = UnicodeLocale();
  if (locale == static_cast<locale_t>(0)) return cp;
  return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (!IsValidUtf8(text)) {
    // Only ASCII letters are folded; every other byte stays.
    for (char c : text)
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    return out;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  uint32_t cp;
  while (p < end && Plist::nextUtf8(p, end, cp)) Plist::appendUtf8(out, Lower(cp));
  return out;
}

int CaseInsensitiveCompare(std::string_view a, std::string_view b) {
  // Folded UTF-8 orders by code point when compared byte by byte.
  int order = FoldCase(a).compare(FoldCase(b));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace qxp
