#include "std_str.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>

namespace {

// Reads the leading decimal number the way atoi does, but without atoi's undefined
// behaviour on overflow: out-of-range values are clamped to the range of int.
int LeadingInt(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

char UpperChar(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char LowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
wchar_t UpperChar(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }
wchar_t LowerChar(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

template <typename Text>
int CompareNoCase(Text a, Text b) {
  STD_ToUpper(a);
  STD_ToUpper(b);
  // char_traits compare characters as unsigned values, shorter prefix first.
  return a.compare(b);
}

template <typename Text>
void ReplaceAll(Text& text, const Text& search, const Text& replacement) {
  if (search.empty() || search == replacement) return;
  typename Text::size_type pos = 0;
  while ((pos = text.find(search, pos)) != Text::npos) {
    text.replace(pos, search.size(), replacement);
    pos += replacement.size();
  }
}

template <typename Text>
void Split(const Text& text, const Text& delimiters, std::vector<Text>& tokens) {
  tokens.clear();
  // The set ends at its first zero character.
  const Text set(delimiters.c_str());
  if (set.empty()) {
    tokens.push_back(text);
    return;
  }
  typename Text::size_type begin = 0;
  for (;;) {
    typename Text::size_type at = text.find_first_of(set, begin);
    if (at == Text::npos) {
      tokens.push_back(text.substr(begin));
      return;
    }
    tokens.push_back(text.substr(begin, at - begin));
    begin = at + 1;
  }
}

template <typename Text>
Text Join(const std::vector<Text>& list, const Text& separator) {
  Text out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += separator;
    out += list[i];
  }
  return out;
}

template <typename Text>
void Trim(Text& text) {
  const auto first = text.find_first_not_of(static_cast<typename Text::value_type>(' '));
  if (first == Text::npos) {
    text.clear();
    return;
  }
  text.erase(0, first);
  text.erase(text.find_last_not_of(static_cast<typename Text::value_type>(' ')) + 1);
}

template <typename Text>
Text MidStr(const Text& text, const Text& begin, const Text& end, int start) {
  if (start < 0 || begin.empty() || end.empty()) return Text();
  const auto b = text.find(begin, static_cast<typename Text::size_type>(start));
  if (b == Text::npos) return Text();
  const auto from = b + begin.size();
  const auto e = text.find(end, from);
  if (e == Text::npos) return Text();
  Text mid = text.substr(from, e - from);
  Trim(mid);
  return mid;
}

template <typename Text>
void RemoveLastCharIfExist(Text& text, typename Text::value_type c) {
  if (!text.empty() && text.back() == c) text.pop_back();
}

template <typename Text>
void EnsureLastCharExist(Text& text, typename Text::value_type c) {
  if (text.empty() || text.back() != c) text.push_back(c);
}

// The wide last-character functions take a narrow char, widened as a signed 8-bit value.
wchar_t WidenSigned(char c) { return static_cast<wchar_t>(static_cast<signed char>(c)); }

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 255;
}

}  // namespace

template <typename Text>
void STD_ToUpper(Text& text) {
  for (auto& c : text) c = UpperChar(c);
}

template <typename Text>
void STD_ToLower(Text& text) {
  for (auto& c : text) c = LowerChar(c);
}

template void STD_ToUpper<std::string>(std::string&);
template void STD_ToUpper<std::wstring>(std::wstring&);
template void STD_ToLower<std::string>(std::string&);
template void STD_ToLower<std::wstring>(std::wstring&);

std::string STD_FormatA(const char* format, ...) {
  std::string result;
  if (format == nullptr) return result;
  std::unique_ptr<char[]> buffer(new char[kStdFormatBufferSize]);
  buffer[0] = '\0';
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.get(), kStdFormatBufferSize, format, args);
  va_end(args);
  result = buffer.get();
  return result;
}

char* STD_FormatArgBufferA(const char* format, va_list args) {
  char* buffer = new char[kStdFormatBufferSize];
  buffer[0] = '\0';
  if (format != nullptr) std::vsnprintf(buffer, kStdFormatBufferSize, format, args);
  return buffer;
}

std::wstring STD_FormatW(const wchar_t* format, ...) { return std::wstring(); }

wchar_t* STD_FormatArgBufferW(const wchar_t* format, va_list args) {
  wchar_t* buffer = new wchar_t[kStdFormatBufferSize];
  buffer[0] = L'\0';
  return buffer;
}

int STD_CompareNoCaseA(std::string a, std::string b) {
  return CompareNoCase(std::move(a), std::move(b));
}
int STD_CompareNoCaseW(std::wstring a, std::wstring b) {
  return CompareNoCase(std::move(a), std::move(b));
}

void STD_ReplaceAllA(std::string& text, std::string search, std::string replacement) {
  ReplaceAll(text, search, replacement);
}
void STD_ReplaceAllW(std::wstring& text, std::wstring search, std::wstring replacement) {
  ReplaceAll(text, search, replacement);
}

void STD_SplitA(std::string text, std::string delimiters, std::vector<std::string>& tokens) {
  Split(text, delimiters, tokens);
}
void STD_SplitW(std::wstring text, std::wstring delimiters, std::vector<std::wstring>& tokens) {
  Split(text, delimiters, tokens);
}

CVerSringCompare::CVerSringCompare(std::string version)
    : mVersion(std::move(version)), mParts{0, 0, 0, 0} {
  std::vector<std::string> tokens;
  STD_SplitA(mVersion, ".", tokens);
  for (size_t i = 0; i < tokens.size() && i < 4; ++i) {
    mParts[i] = static_cast<uint8_t>(static_cast<unsigned>(LeadingInt(tokens[i])) & 0xFFu);
  }
}

int STD_CompareVerionA(std::string a, std::string b) {
  const CVerSringCompare left(std::move(a));
  const CVerSringCompare right(std::move(b));
  for (int i = 0; i < 4; ++i) {
    if (left.mParts[i] != right.mParts[i]) return int(left.mParts[i]) - int(right.mParts[i]);
  }
  return 0;
}

std::string STD_UrlDecodingA(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(static_cast<unsigned char>(text[i + 1]));
      const int low = HexValue(static_cast<unsigned char>(text[i + 2]));
      out.push_back(static_cast<char>((16 * high + low) & 0xFF));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void* STD_Malloc(int size, unsigned char fill) {
  if (size < 0) return nullptr;
  void* block = std::malloc(static_cast<size_t>(size));
  if (block != nullptr) std::memset(block, fill, static_cast<size_t>(size));
  return block;
}

void STD_RemoveLastCharIfExistA(std::string& text, char c) { RemoveLastCharIfExist(text, c); }
void STD_EnsureLastCharExistA(std::string& text, char c) { EnsureLastCharExist(text, c); }
void STD_RemoveLastCharIfExistW(std::wstring& text, char c) {
  RemoveLastCharIfExist(text, WidenSigned(c));
}
void STD_EnsureLastCharExistW(std::wstring& text, char c) {
  EnsureLastCharExist(text, WidenSigned(c));
}

bool STD_IsNumA(std::string text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int STD_GetNumA(std::string text) { return LeadingInt(text); }
bool STD_IsNumW(std::wstring text) { return !text.empty(); }
int STD_GetNumW(std::wstring text) { return 0; }

std::string STD_FormatVectorA(const std::vector<std::string>& list, std::string separator) {
  return Join(list, separator);
}
std::wstring STD_FormatVectorW(const std::vector<std::wstring>& list, std::wstring separator) {
  return Join(list, separator);
}

std::string STD_GetMidStrA(std::string text, std::string begin, std::string end, int start) {
  return MidStr(text, begin, end, start);
}
std::wstring STD_GetMidStrW(std::wstring text, std::wstring begin, std::wstring end, int start) {
  return MidStr(text, begin, end, start);
}

void STD_TrimA(std::string& text) { Trim(text); }
void STD_TrimW(std::wstring& text) { Trim(text); }

std::string STD_Utf8ToStringA(std::string text) { return text; }
std::string STD_ToUtf8A(std::string text) { return text; }

std::wstring STD_CA2W(std::string text) { return std::wstring(); }
std::string STD_CW2A(std::wstring text) { return std::string(); }
std::wstring STD_Utf8ToStringW(std::string text) { return std::wstring(); }
std::string STD_ToUtf8W(std::wstring text) { return std::string(); }
