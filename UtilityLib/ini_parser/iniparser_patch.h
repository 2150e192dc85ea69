// The library's own ini loader and writer over iniparser's dictionary.
//
// Grammar read by the loader: an optional UTF-8 byte-order mark; blank lines; comments
// starting with ';' or '#'; "[section]" lines; "key = value" lines, where the value may stand
// between double or single quotes (kept exactly) or is cut at ';' or '#' and stripped. Names
// are held in lower case as "section:key"; a section line sets the entry "section" with no
// value. Lines may be of any length; names longer than iniparser keeps (kMaxNameLength) are
// syntax errors. There are no continuation lines.
#pragma once

#include <cstdio>
#include <string>

// iniparser's dictionary, as its dictionary.h declares it (include <iniparser.h> for its
// getters and setters).
typedef struct _dictionary_ dictionary;

// iniparser's loader name, with C linkage as iniparser declares it.
extern "C" {

// Reads the ini file at path into a new dictionary (freed with iniparser_freedict).
// Null when the file cannot be opened or read (also a folder or a FIFO), holds a syntax
// error (a line without "=", or with nothing before it, or a section or "section:key" name
// longer than kMaxNameLength) or memory runs out; each failure is
// reported through the error callback. This name takes the place of iniparser's own loader.
dictionary* iniparser_load(const char* path);

}  // extern "C"

// The writer and the line test have C++ linkage, as the library's other utility functions.

// Writes the dictionary's keys to file, sections in byte order of their names, each as
// "[section]", one "key = value" line per key in insertion order, then an empty line. A
// value is written as it is when that reads back as itself, else in the first form that
// does (between double quotes, single quotes, or followed by " ;"). Section entries are not
// written. Nothing is written when an entry cannot be written so that it reads back (see
// qxini::DumpText), or when either argument is null.
void iniparser_patch_dump_ini(dictionary* dict, FILE* file);

// Strips white space from both ends of line, in place. -2 when nothing is left, -3 when the
// line starts with ';', 0 otherwise.
int iniparser_patch_2017_10_13(char* line);

extern "C" {

// The loader's error callback, printf-style. By default messages go to standard error;
// null restores that. Returns the callback that was set before.
typedef int (*iniparser_patch_error_callback)(const char* format, ...);
iniparser_patch_error_callback iniparser_patch_set_error_callback(
    iniparser_patch_error_callback callback);

}  // extern "C"

namespace qxini {

// The loader itself. Bound inside the library, so CIniObj reaches it even where
// iniparser's loader of the same exported name would win the symbol lookup.
__attribute__((visibility("hidden"))) dictionary* LoadFile(const char* path);

// Longest name iniparser keeps whole (its setter and getters cut longer ones).
constexpr size_t kMaxNameLength = 1024;

// True when the writer can put the entry (a stored "section:key" name in lower case and its
// value) into a file so that it reads back as itself. The section part is the section the
// dictionary holds for the name, else the text before a ':' that gives a readable line.
__attribute__((visibility("hidden"))) bool EntryReadsBack(const dictionary* dict,
                                                          const std::string& name,
                                                          const std::string& value);

// The writer's text for the whole dictionary. False, *text untouched, when some entry cannot
// be written so that it reads back (EntryReadsBack).
__attribute__((visibility("hidden"))) bool DumpText(const dictionary* dict, std::string* text);

}  // namespace qxini
