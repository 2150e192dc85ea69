// Logging front end: one call, log_handler, over log4cpp's root category.
// Levels are log4cpp priorities: 300 ERROR, 400 WARN, 600 INFO, 700 DEBUG; others are
// dropped. Records go to the rolling file "$HOME/Library/Logs/<executable name>/
// QxBasicsUsing.log" unless log4cpp's properties file "Contents/MacOS/log_config.ini" in
// the bundle gives the root category its own appenders. Safe to call from any thread.
#pragma once

#include <cwchar>

namespace log4cpp {
class Category;
}

// The root category, once the first set-up has run; null before.
extern log4cpp::Category* g_root;

// C++ linkage, as the library's other utility functions; only the application's entry
// points carry plain names.

// Configures log4cpp from the bundle's properties file, falling back to standard output in
// MyLogLayout's form when the file is missing or unreadable, then attaches the rolling log
// file when the root category has no appender. Does nothing once set up with an appender.
void InitLog(const char* unused);

// Creates the log folder and, when the root category has no appender yet, attaches a
// rolling file (102400 bytes, one backup) named fileName ("qxdriver.log" when null) there
// at priority 700. Stores the root category in g_root.
void setCategoryAppender(const char* fileName);
void setCategoryAppenderSafe(const char* fileName);

// Formats printf-style and logs the finished text verbatim: at 300 as
// "(file:function, line)text", at 400 as "(function)text", at 600 and 700 as the text.
// Nothing is formatted when level exceeds the root's priority or format is null or empty.
// The first record that passes sets up the rolling file when nothing was set up before.
void log_handler(const char* function, const char* file, int line, int level, const char* format,
                 ...) __attribute__((format(printf, 5, 6)));

// Logs nothing.
void wlog_handler(int level, const wchar_t* format, ...);
