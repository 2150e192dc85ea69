// UTF-16 to UTF-8 encoding with optional canonical decomposition, small UTF-16 string
// functions and conversions between 16-bit units and 32-bit wide characters. Plain C names
// for the application and the sibling modules. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Byte order of 16-bit units in wchar4to2 and wchar2to4: ENDIAN_BIG swaps the two bytes of
// every unit, any other value leaves units as they are.
typedef enum { ENDIAN_BIG = 0, ENDIAN_LITTLE = 1 } ENDIAN;

// utf8_encodestr flags.
enum {
  UTF_REVERSE_ENDIAN = 0x1,  // byte-swap each input unit before use
  UTF_NO_NULL_TERM = 0x2,    // write no terminating zero byte
  UTF_DECOMPOSED = 0x4,      // write characters in canonical decomposition
};

// Encodes inputBytes / 2 UTF-16 units (an odd last byte is ignored) as UTF-8 into output,
// which may use bufferSize bytes, one of them kept for the terminating zero unless
// UTF_NO_NULL_TERM. '/' becomes altSlash ('_' when altSlash is 0) and the zero unit U+2400.
// A surrogate pair gives one 4-byte character; a lone surrogate 3 bytes. Conversion stops
// at the first character that does not fit. *outputLength receives the bytes written (the
// terminator not counted). Result: 63 when the output was too small, else -1 when a '/'
// became '_', else 0. With a bufferSize of 0 and a terminator wanted nothing fits: 63.
int utf8_encodestr(const uint16_t* input, unsigned inputBytes, uint8_t* output,
                   unsigned* outputLength, unsigned bufferSize, uint16_t altSlash, int flags);

// Writes the full canonical decomposition of c (at most 4 units) into out and returns the
// number of units; 0, with nothing written, when c has no entry in the decomposition table
// (Hangul syllables have none: the encoder decomposes them arithmetically).
int unicode_recursive_decompose(uint16_t c, uint16_t* out);

// First unit equal to c before the terminator; null for a null string, for c == 0 and when
// there is none.
uint16_t* unicode_strChr(const uint16_t* text, uint16_t c);
// Units before the terminator; text must not be null.
size_t unicode_strlen(const uint16_t* text);
// Puts text in front of the string in buffer, which must hold both and the terminator.
// 1 when done (also for an empty text); 0, with nothing changed, for a null pointer or when
// the joined string would reach 4000 units.
int wstrcatf(uint16_t* buffer, const uint16_t* text);

// Exactly count elements are converted (zeros included), then a zero element is written
// (at dst[0] for a count of 0 or less). The result is dst; null when a pointer is null.
// wchar4to2 keeps the low 16 bits of each character; wchar2to4 zero-extends each unit and
// joins no surrogates.
uint16_t* wchar4to2(const wchar_t* src, int count, uint16_t* dst, ENDIAN endian);
wchar_t* wchar2to4(const uint16_t* src, int count, wchar_t* dst, ENDIAN endian);
// Copies the bytes of each of count characters, least significant first, up to the first
// zero byte (at most 4), then one zero byte. The result is dst; null when a pointer is null.
char* wchar4toChar(const wchar_t* src, int count, char* dst);

// The decomposition data, generated into unicode_tables.cpp.
//
// Bitmap of the Basic Multilingual Plane: byte h of the first 256 says for the block of
// code points h * 256 .. h * 256 + 255 that none (0) or all (255) of them decompose, or names
// the k-th 32-byte bitmap after the index, in which bit (c & 7) of byte ((c >> 3) & 31) is
// set when c decomposes.
constexpr size_t kUnicodeDecomposableBitmapSize = 256 + 18 * 32;
extern const uint8_t __CFUniCharDecomposableBitmap[kUnicodeDecomposableBitmapSize];

// Sorted by key. value bits 0-11: the one character when the count is 1, else the position
// of the first character in the multiple table; bits 12-14: the count; bit 15: the first
// character decomposes further.
struct UnicodeDecomposition {
  uint16_t key;
  uint16_t value;
};
constexpr size_t kUnicodeDecompositionCount = 970;
extern const UnicodeDecomposition __CFUniCharDecompositionTable[kUnicodeDecompositionCount];

constexpr size_t kUnicodeMultipleDecompositionCount = 1888;
extern const uint16_t __CFUniCharMultipleDecompositionTable[kUnicodeMultipleDecompositionCount];

}  // extern "C"
