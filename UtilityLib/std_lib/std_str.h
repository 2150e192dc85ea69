// String functions of the STD_ group: formatting, comparing, replacing, splitting, trimming,
// decoding and small text tests, for narrow text (A: bytes, UTF-8 by convention; no function
// decodes UTF-8) and wide text (W: 32-bit characters).
//
// Every function is reentrant and keeps no state. Texts are taken by value unless a text is
// changed in place (a non-const reference). Nothing here throws for bad input or logs.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// Size of the scratch buffer of the formatting functions: 8192 characters of output and the
// terminating zero. Longer output is cut at 8192 characters; nothing is written beyond it.
constexpr int kStdFormatBufferSize = 8193;

// printf-style formatting. "" for a null format (no argument is read). The result is the
// formatted text up to its first zero character.
std::string STD_FormatA(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats an argument list the caller has started (and still ends itself) into a new
// array of kStdFormatBufferSize bytes; the caller releases it with delete[]. A null format
// gives a buffer holding "".
char* STD_FormatArgBufferA(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// Wide formatting does nothing here: an empty text, or a new array of kStdFormatBufferSize
// wide characters holding "" (released with delete[]).
std::wstring STD_FormatW(const wchar_t* format, ...);
wchar_t* STD_FormatArgBufferW(const wchar_t* format, va_list args);

// Upper- or lower-cases every character in place through the standard toupper/tolower
// (towupper/towlower for wide text) of the current locale. Defined for std::string and
// std::wstring.
template <typename Text>
void STD_ToUpper(Text& text);
template <typename Text>
void STD_ToLower(Text& text);
extern template void STD_ToUpper<std::string>(std::string&);
extern template void STD_ToUpper<std::wstring>(std::wstring&);
extern template void STD_ToLower<std::string>(std::string&);
extern template void STD_ToLower<std::wstring>(std::wstring&);

// Compares the upper-cased texts as unsigned characters: negative, 0 or positive as `a`
// sorts before, equal to or after `b`. Only the sign carries meaning.
int STD_CompareNoCaseA(std::string a, std::string b);
int STD_CompareNoCaseW(std::wstring a, std::wstring b);

// Replaces every occurrence of `search`, left to right and without overlap; inserted text is
// never searched again ("aaa", "a" -> "aa" gives "aaaaaa"). An empty search, or a search
// equal to the replacement, changes nothing.
void STD_ReplaceAllA(std::string& text, std::string search, std::string replacement);
void STD_ReplaceAllW(std::wstring& text, std::wstring search, std::wstring replacement);

// Clears `tokens`, then splits `text` at every character of `delimiters` (up to its first
// zero character) and keeps every empty token: n delimiters give n + 1 tokens. A text
// without delimiter, or an empty delimiter set, gives the whole text as one token.
void STD_SplitA(std::string text, std::string delimiters, std::vector<std::string>& tokens);
void STD_SplitW(std::wstring text, std::wstring delimiters, std::vector<std::wstring>& tokens);

// A dotted version number taken apart: the first four parts, each the low 8 bits of the
// part's leading decimal number (as atoi reads it, 0 when none); missing parts are 0.
class CVerSringCompare {
 public:
  explicit CVerSringCompare(std::string version);

  std::string mVersion;
  uint8_t mParts[4];
};

// (part of a) - (part of b) at the first of the four parts that differ, else 0.
int STD_CompareVerionA(std::string a, std::string b);

// Replaces each '%' followed by two characters by the byte (16 * v1 + v2) & 0xFF, where a
// hex digit has its value and any other character counts as 255. A '%' with fewer than two
// characters after it, and every other character ('+' included), is copied unchanged.
std::string STD_UrlDecodingA(std::string text);

// `size` bytes from malloc, each set to `fill`; null when `size` is negative or the
// allocation fails. Released with free.
void* STD_Malloc(int size, unsigned char fill);

// Removes the last character once when the text ends with `c`.
void STD_RemoveLastCharIfExistA(std::string& text, char c);
// Appends `c` unless the text already ends with it (an empty text becomes `c`).
void STD_EnsureLastCharExistA(std::string& text, char c);
// Wide twins: the last character is compared with `c` taken as a signed 8-bit value.
void STD_RemoveLastCharIfExistW(std::wstring& text, char c);
void STD_EnsureLastCharExistW(std::wstring& text, char c);

// True when the text is not empty and holds only the digits '0' to '9'.
bool STD_IsNumA(std::string text);
// The leading decimal number as atoi reads it (leading white space and one sign allowed),
// 0 when there is none; a number beyond the range of int gives INT_MAX or INT_MIN.
int STD_GetNumA(std::string text);
// True for any non-empty text (its characters are not examined).
bool STD_IsNumW(std::wstring text);
// Always 0.
int STD_GetNumW(std::wstring text);

// The elements joined with `separator` between each two; "" for an empty list.
std::string STD_FormatVectorA(const std::vector<std::string>& list, std::string separator);
std::wstring STD_FormatVectorW(const std::vector<std::wstring>& list, std::wstring separator);

// The trimmed text strictly between the first `begin` at or after index `start` and the
// first `end` behind it; "" when `start` is negative, a marker is empty or not found.
std::string STD_GetMidStrA(std::string text, std::string begin, std::string end, int start);
std::wstring STD_GetMidStrW(std::wstring text, std::wstring begin, std::wstring end, int start);

// Removes the spaces (0x20 only) at both ends, in place.
void STD_TrimA(std::string& text);
void STD_TrimW(std::wstring& text);

// Narrow texts are UTF-8 already: both return their argument unchanged.
std::string STD_Utf8ToStringA(std::string text);
std::string STD_ToUtf8A(std::string text);

// Conversion stubs: each returns an empty text.
std::wstring STD_CA2W(std::string text);
std::string STD_CW2A(std::wstring text);
std::wstring STD_Utf8ToStringW(std::string text);
std::string STD_ToUtf8W(std::wstring text);
