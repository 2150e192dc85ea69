// The library's own ini loader and writer over iniparser's dictionary.
//
// Grammar read by the loader: an optional UTF-8 byte-order mark; blank lines; comments
// starting with ';' or '#'; "[section]" lines; "key = value" lines, where the value may stand
// between double or single quotes (kept exactly) or is cut at ';' or '#' and stripped. Names
// are held in lower case as "section:key"; a section line sets the entry "section" with no
// value. Lines may be of any length; there are no continuation lines.
#pragma once

#include <cstdio>
#include <string>

#include <iniparser.h>

// iniparser's loader name, with C linkage as iniparser declares it.
extern "C" {

// Reads the ini file at path into a new dictionary (freed with iniparser_freedict).
// Null when the file cannot be opened or read (also a folder or a FIFO), holds a syntax
// error (a line without "=", or with nothing before it) or memory runs out; each failure is
// reported through the error callback. This name takes the place of iniparser's own loader.
dictionary* iniparser_load(const char* path);

}  // extern "C"

// The writer and the line test have C++ linkage, as the library's other utility functions.

// Writes the dictionary's keys to file, sections in byte order of their names, each as
// "[section]", one "key = value" line per key in insertion order, then an empty line.
// Values that would not read back unchanged (outer blanks, ';', '#', a leading quote) are
// written between quotes. Section entries, entries without a value and empty keys are not
// written. Nothing happens when either argument is null.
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

// False for a section or key name that the writer cannot put into a file so that it reads
// back as itself: empty, with outer blanks, a section holding ']', a key holding '=' or
// starting with ';', '#' or '['. (A blank key would make every later load fail.)
__attribute__((visibility("hidden"))) bool SectionReadsBack(const std::string& section);
__attribute__((visibility("hidden"))) bool KeyReadsBack(const std::string& key);

// False for a value that the writer cannot put into a file so that it reads back unchanged:
// one that needs quotes (outer blanks, ';', '#', a leading quote) and holds both quotes.
__attribute__((visibility("hidden"))) bool ValueReadsBack(const std::string& value);

}  // namespace qxini
