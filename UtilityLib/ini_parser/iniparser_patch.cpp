#include "iniparser_patch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <iniparser.h>

#include "qxp/files.h"

namespace {

int DefaultErrorCallback(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(stderr, format, args);
  va_end(args);
  return n;
}

iniparser_patch_error_callback g_errorCallback = DefaultErrorCallback;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Strip(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The value of a key line: `rest` is the text after the first '='.
std::string ParseValue(const std::string& rest) {
  size_t start = 0;
  while (start < rest.size() && IsBlank(rest[start])) ++start;
  if (start < rest.size() && (rest[start] == '"' || rest[start] == '\'')) {
    char quote = rest[start];
    size_t close = rest.find(quote, start + 1);
    size_t length = (close == std::string::npos ? rest.size() : close) - (start + 1);
    if (length > 0) return rest.substr(start + 1, length);
  }
  if (start < rest.size() && rest[start] != ';' && rest[start] != '#') {
    std::string value = Strip(rest.substr(start, rest.find_first_of(";#", start) - start));
    if (value == "\"\"" || value == "''") value.clear();
    return value;
  }
  return std::string();
}

// Takes the next whole line, of any length, from the text at `at` (before `end`) and steps
// past it; false at the end of the text.
bool ReadLine(const char*& at, const char* end, std::string& line) {
  if (at == end) return false;
  const char* stop = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
  stop = stop == nullptr ? end : stop + 1;
  // A NUL ends the line's text, as for any C string.
  line.assign(at, strnlen(at, static_cast<size_t>(stop - at)));
  at = stop;
  return true;
}

// What one stripped line is to the loader.
struct ParsedLine {
  enum Kind { kSkip, kSection, kKey, kError } kind = kSkip;
  bool keepsSection = false;  // "[]": the current section stays
  std::string section;        // kSection
  std::string key, value;     // kKey
};

ParsedLine ParseLine(const std::string& line) {
  ParsedLine parsed;
  if (line.empty() || line[0] == ';' || line[0] == '#') return parsed;
  if (line.front() == '[' && line.back() == ']') {
    parsed.kind = ParsedLine::kSection;
    size_t closing = line.find(']');
    // "[]" keeps the current section; "[ ]" names the empty one.
    parsed.keepsSection = closing <= 1;
    if (!parsed.keepsSection) parsed.section = Lower(Strip(line.substr(1, closing - 1)));
    return parsed;
  }
  size_t equals = line.find('=');
  if (equals == std::string::npos || equals == 0) {
    parsed.kind = ParsedLine::kError;
    return parsed;
  }
  parsed.kind = ParsedLine::kKey;
  parsed.key = Lower(Strip(line.substr(0, equals)));
  parsed.value = ParseValue(line.substr(equals + 1));
  return parsed;
}

// The line "[section]"; false when the loader would not read it back as that section. The
// empty section is written "[]", which reads back as it only at the top of the file (the
// writer puts it first).
bool SectionLine(const std::string& section, std::string* line) {
  if (section.size() > qxini::kMaxNameLength || section.find('\n') != std::string::npos)
    return false;
  *line = "[" + section + "]";
  if (section.empty()) return true;
  ParsedLine parsed = ParseLine(Strip(*line));
  return parsed.kind == ParsedLine::kSection && !parsed.keepsSection && parsed.section == section;
}

// The first form of "key = value" that reads back as this key and value: the value as it
// is, between double quotes, between single quotes, or followed by a comment (so that a key
// starting with "[" and a value ending with "]" do not make a section line). False when
// none does.
bool KeyLine(const std::string& key, const std::string& value, std::string* line) {
  if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) return false;
  for (const std::string& form : {value, "\"" + value + "\"", "'" + value + "'", value + " ;"}) {
    std::string candidate = key + " = " + form;
    ParsedLine parsed = ParseLine(Strip(candidate));
    if (parsed.kind == ParsedLine::kKey && parsed.key == key && parsed.value == value) {
      *line = candidate;
      return true;
    }
  }
  return false;
}

// Splits a stored name into a section line and a key line that read back as it. The section
// is the one the dictionary holds (the longest held section the name starts with); a name
// of no held section, or whose held section gives no line, is split at the first ':' that
// works. False when no split reads back.
bool EntryLines(const std::vector<std::string>& heldSections, const std::string& name,
                const std::string& value, std::string* section, std::string* keyLine) {
  if (name.size() > qxini::kMaxNameLength) return false;
  std::vector<size_t> splits;
  for (const std::string& held : heldSections) {
    if (name.size() > held.size() && name.compare(0, held.size(), held) == 0 &&
        name[held.size()] == ':')
      splits.push_back(held.size());
  }
  std::sort(splits.begin(), splits.end(), std::greater<size_t>());
  for (size_t colon = name.find(':'); colon != std::string::npos; colon = name.find(':', colon + 1))
    splits.push_back(colon);
  std::string sectionLine;
  for (size_t colon : splits) {
    std::string candidate = name.substr(0, colon);
    if (SectionLine(candidate, &sectionLine) && KeyLine(name.substr(colon + 1), value, keyLine)) {
      *section = candidate;
      return true;
    }
  }
  return false;
}

std::vector<std::string> HeldSections(const dictionary* dict) {
  std::vector<std::string> sections;
  for (ssize_t i = 0; i < dict->size; ++i)
    if (dict->key[i] && !dict->val[i]) sections.push_back(dict->key[i]);
  return sections;
}

}  // namespace

namespace qxini {

dictionary* LoadFile(const char* path) {
  if (!path) return nullptr;
  // Read whole, without waiting for a writer as a plain open of a FIFO would; a folder or a
  // FIFO holds no ini text.
  qxp::ReadFailure failure = qxp::ReadFailure::kReadError;
  std::optional<qxp::FileBytes> bytes = qxp::ReadRegularFile(path, SIZE_MAX, &failure);
  if (!bytes) {
    if (failure == qxp::ReadFailure::kCannotOpen) {
      g_errorCallback("iniparser: cannot open %s\n", path);
    } else if (failure == qxp::ReadFailure::kNoMemory) {
      g_errorCallback("iniparser: memory allocation failure\n");
    } else {
      g_errorCallback("iniparser: cannot read %s\n", path);
    }
    return nullptr;
  }
  dictionary* dict = dictionary_new(0);
  if (!dict) return nullptr;

  const char* at = bytes->data();
  const char* end = at + bytes->size();
  if (bytes->size() >= 3 && memcmp(at, "\xEF\xBB\xBF", 3) == 0) at += 3;

  std::string section;
  std::string raw;
  int lineNumber = 0;
  int errors = 0;
  bool outOfMemory = false;
  while (!outOfMemory && ReadLine(at, end, raw)) {
    ++lineNumber;
    std::string line = Strip(raw);
    ParsedLine parsed = ParseLine(line);
    // iniparser cuts longer names, which would merge two names into one: a syntax error.
    bool tooLong = false;
    if (parsed.kind == ParsedLine::kSection && !parsed.keepsSection)
      tooLong = parsed.section.size() > kMaxNameLength;
    else if (parsed.kind == ParsedLine::kKey)
      tooLong = section.size() + 1 + parsed.key.size() > kMaxNameLength;
    if (parsed.kind == ParsedLine::kError || tooLong) {
      g_errorCallback("iniparser: syntax error in %s (%d):\n-> %s\n", path, lineNumber,
                      line.c_str());
      ++errors;
      continue;
    }
    if (parsed.kind == ParsedLine::kSection) {
      if (!parsed.keepsSection) section = parsed.section;
      outOfMemory = iniparser_set(dict, section.c_str(), nullptr) != 0;
    } else if (parsed.kind == ParsedLine::kKey) {
      std::string name = section + ":" + parsed.key;
      outOfMemory = iniparser_set(dict, name.c_str(), parsed.value.c_str()) != 0;
    } else {
      continue;
    }
    if (outOfMemory) g_errorCallback("iniparser: memory allocation failure\n");
  }
  if (errors > 0 || outOfMemory) {
    iniparser_freedict(dict);
    return nullptr;
  }
  return dict;
}

bool EntryReadsBack(const dictionary* dict, const std::string& name, const std::string& value) {
  if (!dict || name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
    return false;
  std::string section, keyLine;
  return EntryLines(HeldSections(dict), name, value, &section, &keyLine);
}

bool DumpText(const dictionary* dict, std::string* text) {
  if (!dict || !text) return false;
  std::vector<std::string> held = HeldSections(dict);
  std::map<std::string, std::vector<std::string>> sections;
  for (ssize_t i = 0; i < dict->size; ++i) {
    if (!dict->key[i] || !dict->val[i]) continue;
    std::string section, keyLine;
    if (!EntryLines(held, dict->key[i], dict->val[i], &section, &keyLine)) return false;
    sections[section].push_back(keyLine);
  }
  std::string out;
  for (const auto& [section, lines] : sections) {
    out += "[" + section + "]\n";
    for (const std::string& line : lines) out += line + "\n";
    out += "\n";
  }
  *text = std::move(out);
  return true;
}

}  // namespace qxini

extern "C" dictionary* iniparser_load(const char* path) { return qxini::LoadFile(path); }

void iniparser_patch_dump_ini(dictionary* dict, FILE* file) {
  if (!dict || !file) return;
  std::string text;
  if (qxini::DumpText(dict, &text)) fputs(text.c_str(), file);
}

int iniparser_patch_2017_10_13(char* line) {
  if (!line) return -2;
  size_t length = strlen(line);
  size_t begin = 0;
  while (begin < length && IsBlank(line[begin])) ++begin;
  while (length > begin && IsBlank(line[length - 1])) --length;
  memmove(line, line + begin, length - begin);
  line[length - begin] = '\0';
  if (line[0] == '\0') return -2;
  if (line[0] == ';') return -3;
  return 0;
}

extern "C" iniparser_patch_error_callback iniparser_patch_set_error_callback(
    iniparser_patch_error_callback callback) {
  iniparser_patch_error_callback previous = g_errorCallback;
  g_errorCallback = callback ? callback : DefaultErrorCallback;
  return previous;
}
