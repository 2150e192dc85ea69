// The text conversions and tests of the Public unit.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "Public.h"
#include "qxp/text.h"

namespace {

// Handed out for a null argument; arrays, since callers receive them as non-const pointers.
char gEmptyText[1] = {0};
wchar_t gEmptyWideText[1] = {0};

// Position of the first byte that the library's UTF-8 rule refuses; length when none (also
// for a length of 0 or less).
int FirstInvalidByte(const unsigned char* bytes, int length) {
  auto continuation = [&](int at) { return at < length && (bytes[at] & 0xC0) == 0x80; };
  int i = 0;
  while (i < length) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      if (!((c >= 0x20 && c <= 0x7E) || c == '\n' || c == '\r')) return i;
      ++i;
    } else if (c >= 0xC0 && c <= 0xDF) {
      if (!continuation(i + 1)) return i;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!continuation(i + 1) || !continuation(i + 2)) return i;
      i += 3;
    } else {
      return i;
    }
  }
  return length;
}

// Narrows text into a zero-filled buffer of as many bytes as it has characters and reads the
// number with read; 0 when the text is empty or memory runs out.
template <typename Number>
Number ReadWideNumber(const wchar_t* text, Number (*read)(const char*)) {
  const size_t n = std::wcslen(text);
  if (n == 0) return 0;
  char* narrow = static_cast<char*>(std::calloc(n + 1, 1));
  if (narrow == nullptr) return 0;
  std::wcstombs(narrow, text, n);
  const Number value = read(narrow);
  std::free(narrow);
  return value;
}

// After a locale conversion of at most max elements into out: a failed conversion leaves an
// empty text (its partial output is no text), and a text that stopped short of the limit
// (the next character did not fit) is terminated.
template <typename Char>
void Terminate(Char* out, size_t converted, int max) {
  if (converted == static_cast<size_t>(-1)) {
    out[0] = 0;
  } else if (converted < static_cast<size_t>(max)) {
    out[converted] = 0;
  }
}

}  // namespace

extern "C" char* __w2a(char* out, const wchar_t* wide, int max) {
  if (wide == nullptr) return gEmptyText;
  if (out == nullptr || max <= 0) return out;
  Terminate(out, std::wcstombs(out, wide, static_cast<size_t>(max)), max);
  return out;
}

extern "C" wchar_t* __a2w(wchar_t* out, const char* text, int max) {
  if (text == nullptr) return gEmptyWideText;
  if (out == nullptr || max <= 0) return out;
  Terminate(out, std::mbstowcs(out, text, static_cast<size_t>(max)), max);
  return out;
}

extern "C" long ws_wtol(const wchar_t* text) { return ReadWideNumber<long>(text, std::atol); }

extern "C" int64_t ws_wtoi64(const wchar_t* text) {
  return ReadWideNumber<long long>(text, std::atoll);
}

extern "C" void ws_tolower(char* text) {
  for (; *text != 0; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

extern "C" void ws_wtoupper(wchar_t* text) {
  for (; *text != 0; ++text) {
    if (*text >= L'a' && *text <= L'z') *text = *text - L'a' + L'A';
  }
}

extern "C" int turnSpecChar(wchar_t* text, int count) {
  if (text == nullptr) return -1;
  for (int i = 0; i < count && text[i] != 0; ++i) {
    if (text[i] == 0xF021) {
      text[i] = L'*';
    } else if (text[i] == 0xF022) {
      text[i] = L':';
    }
  }
  return 1;
}

extern "C" int Char2Unicode(const char* utf8, wchar_t* out, int capacity) {
  if (out == nullptr || capacity < 1) return 0;
  std::memset(out, 0, static_cast<size_t>(capacity) * sizeof(wchar_t));
  std::u16string units;
  if (utf8 == nullptr || !qxp::Utf8ToUtf16(utf8, units)) return 0;
  size_t written = 0;
  const size_t converted =
      qxp::EncodeUtf16(units, qxp::TextEncoding::kUtf32Le, '?', out,
                       static_cast<size_t>(capacity - 1) * sizeof(wchar_t), &written);
  out[written / sizeof(wchar_t)] = 0;
  return static_cast<int>(converted);
}

extern "C" int Uincode2Char(const wchar_t* wide, char* out, int capacity) {
  if (out == nullptr || capacity < 1) return 0;
  std::u16string units;
  for (const wchar_t* p = wide; p != nullptr && *p != 0; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c <= 0xFFFF) {
      units.push_back(static_cast<char16_t>(c));  // surrogates in a row join when encoded
    } else if (c <= 0x10FFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(u'?');
    }
  }
  size_t written = 0;
  const size_t converted = qxp::EncodeUtf16(units, qxp::TextEncoding::kUtf8, '?', out,
                                            static_cast<size_t>(capacity - 1), &written);
  out[written] = 0;
  return static_cast<int>(converted);
}

extern "C" bool IsVisableChar(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

extern "C" bool IsUTF8(const char* bytes, int length) {
  if (bytes == nullptr) return false;
  return FirstInvalidByte(reinterpret_cast<const unsigned char*>(bytes), length) == length;
}

extern "C" int GetValidBytesFromRawData(char* bytes, int length) {
  if (bytes == nullptr || length <= 0) return 0;
  const int valid = FirstInvalidByte(reinterpret_cast<const unsigned char*>(bytes), length);
  if (valid < length) bytes[valid] = 0;
  return valid;
}

std::wstring MBytesToWString(const char* text) { return std::wstring(); }
std::wstring UTF8ToWString(const char* text) { return std::wstring(); }
std::string WStringToMBytes(const wchar_t* text) { return std::string(); }
std::string WStringToUTF8(const wchar_t* text) { return std::string(); }
