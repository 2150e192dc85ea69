// Console log: the platform's diagnostic log (what NSLog writes on the original platform).
#pragma once

#include <cstdarg>

namespace qxp {

// Writes one line, formatted printf-style, to standard error behind a time stamp and the
// process name; a trailing newline is added when the text has none. Texts that come from
// outside (device names, paths) must be passed as "%s" arguments, never as the format.
// Thread-safe: lines from several threads never interleave. A null format writes nothing.
void ConsoleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleLogV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace qxp
