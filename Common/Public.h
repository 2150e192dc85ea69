// The shared helpers of the application and its sibling modules: application location, text
// conversions through the platform and the process's locale, wide-text number and case
// functions, UTF-8 validity tests, and small file and text functions. Plain C names where the
// signature allows, so the application can find them without C++ name mangling.
// Stateless unless said otherwise; any thread. Nothing here logs or throws.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// The application bundle's folder followed by '/', in a static 260-byte array filled once
// (safe against concurrent first calls) and never changed; the caller does not free it.
// Never null. "" when the bundle folder is unknown, is the root folder, or is longer than
// 258 bytes (it would not fit with its '/' and terminating zero).
const char* get_module_path(void);

// A new zero-filled block of 261 bytes (an empty text) that the caller releases with free;
// null when the allocation fails. No path is written into it.
char* GetExePath(void);

// Wide text to the process's multibyte encoding (wcstombs under the current locale), at most
// max bytes into out, stopping before a character that does not fit; terminated unless the
// text fills all max bytes. When the text cannot be converted, out is left an empty text.
// Nothing is written when max is 0 or less. The result is out; for a null wide text a static
// empty text that must not be changed.
char* __w2a(char* out, const wchar_t* wide, int max);
// The reverse (mbstowcs), at most max wide characters; the same rules.
wchar_t* __a2w(wchar_t* out, const char* text, int max);

// The decimal number at the start of a wide text (narrowed under the current locale, then
// atol / atoll); 0 for an empty text. text must not be null.
long ws_wtol(const wchar_t* text);
int64_t ws_wtoi64(const wchar_t* text);
// 'A'-'Z' to 'a'-'z' in a byte string / 'a'-'z' to 'A'-'Z' in a wide string, in place;
// nothing else changes. The string must not be null.
void ws_tolower(char* text);
void ws_wtoupper(wchar_t* text);
// In the first count characters, stopping at a zero character: U+F021 becomes '*' and
// U+F022 ':'. 1, or -1 for a null pointer.
int turnSpecChar(wchar_t* text, int count);

// Fills out's capacity wide characters with zero, then converts well-formed UTF-8 into at
// most capacity - 1 characters followed by a zero character. The result is the number of
// UTF-16 units converted (a character beyond U+FFFF counts two); 0 for text that is not
// well-formed UTF-8. utf8 must not be null; capacity is 1 or more.
int Char2Unicode(const char* utf8, wchar_t* out, int capacity);
// Converts a wide string to UTF-8 into at most capacity - 1 bytes followed by a zero byte; a
// character beyond U+FFFF becomes 4 bytes, two surrogate characters in a row join into one,
// and what is no character (a lone surrogate, a value above U+10FFFF) becomes '?'. Stops
// before the first character that does not fit. The result is the number of UTF-16 units
// converted; 0 for a null out. wide must not be null; capacity is 1 or more.
int Uincode2Char(const wchar_t* wide, char* out, int capacity);

// True for the printable ASCII bytes 0x20-0x7E.
bool IsVisableChar(unsigned char c);
// The library's UTF-8 test: printable ASCII, line feed, carriage return, and 2- and 3-byte
// sequences whose continuation bytes have the form 10xxxxxx. Control bytes (tab and zero
// included), 0x7F, 4-byte sequences, stray continuation bytes and sequences cut off by the
// length are invalid.
// IsUTF8: false for null or when a byte is invalid; true otherwise (also for length <= 0).
bool IsUTF8(const char* bytes, int length);
// Overwrites the first invalid byte with a zero byte and returns its position; the length
// when every byte is valid (nothing written); 0 for null or a length of 0 or less.
int GetValidBytesFromRawData(char* bytes, int length);

// Writes length bytes of data to path (created or truncated, binary). True only when the
// file was opened, all bytes were written and the file was closed without error; false for
// a null path, null data with a length above 0, or a negative length.
bool SaveDataToFile(const char* path, const void* data, int length);
// Removes the file, link or empty folder at path. 0 when nothing is at path afterwards (it
// was removed or never existed); -1 for a null path or an entry that is still there.
int VantoroDeleteFile(const char* path);
// Creates nothing; 0.
int MakeSureDirExists(const char* path);
// dst[i] = src[7 - i] for the 8 bytes; all are read before any is written, so src and dst
// may be the same buffer.
void Bit8OnBigChangeLitter(const unsigned char* src, unsigned char* dst);

}  // extern "C"

// "/Library/", the user's Library folder below the home folder. Built when the library is
// loaded: code that runs during static initialisation must not rely on it.
extern const std::string kMacUserLibrary;

// Conversion stubs: each returns an empty text without looking at its argument.
std::wstring MBytesToWString(const char* text);
std::wstring UTF8ToWString(const char* text);
std::string WStringToMBytes(const wchar_t* text);
std::string WStringToUTF8(const wchar_t* text);

// Replaces every occurrence of search, left to right; the scan resumes after the inserted
// text, which is never searched again. True when at least one occurrence was replaced (also
// when search equals replacement); false, with text unchanged, for an empty search.
bool ReplaceAll(std::string& text, std::string search, std::string replacement);

// HOME followed by kMacUserLibrary, unnormalised ("/Library/" alone when HOME is unset). The
// argument is not used.
std::string MakeAbsulutePathByExePath(const char* ignored);
