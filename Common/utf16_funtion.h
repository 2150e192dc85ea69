// UTF-8 to UTF-16 decoding. Plain C names for the application and the sibling modules.
// Stateless; any thread.
#pragma once

#include <cstdint>

#include "unicode.h"

extern "C" {

// Decodes *inputLength bytes of UTF-8 into output, which holds *outputSize / 2 units, each
// written least significant byte first (for both endian values). Characters beyond U+FFFF
// become surrogate pairs. Lenient by design: overlong forms and encoded surrogates pass, a
// sequence cut short by a byte that is no continuation byte ends with the value collected
// (that byte is consumed with it).
// Stops quietly before a sequence that the input cuts off, that does not fit the output or
// whose value is above U+10FFFF. A lead byte 0x80-0xBF or 0xF8-0xFF stops with -1.
// On return *outputSize holds the bytes written and *inputLength the bytes consumed; the
// result is the bytes written, or -1. A null output, outputSize or inputLength gives -1 with
// nothing changed; a null input or an input length of 0 or less sets both to 0 and gives 0;
// a negative output size counts as no room.
int UTF8ToUTF16(unsigned char* output, int* outputSize, const unsigned char* input,
                int* inputLength, ENDIAN endian);

// A new wide string (release it with free) holding the UTF-16 units of text one per wide
// character (a character beyond U+FFFF stays as its two surrogates), ending at the first zero
// character; decoding stops where UTF8ToUTF16 stops. Null for a null text or when memory
// runs out.
wchar_t* utf8_to_utf16(const char* text);

}  // extern "C"
