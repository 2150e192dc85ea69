#include "iniparser_patch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// Reads one whole line, of any length; false at end of file.
bool ReadLine(FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = fgetc(file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (line.empty()) return false;
  // A NUL ends the line's text, as for any C string.
  line.resize(strlen(line.c_str()));
  return true;
}

bool NeedsQuotes(const std::string& value) {
  if (value.empty()) return false;
  return IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"' ||
         value.front() == '\'' || value.find_first_of(";#") != std::string::npos;
}

std::string ValueForFile(const std::string& value) {
  if (!NeedsQuotes(value)) return value;
  char quote = value.find('"') == std::string::npos ? '"' : '\'';
  return quote + value + quote;
}

}  // namespace

namespace qxini {

dictionary* LoadFile(const char* path) {
  if (!path) return nullptr;
  // Opened without waiting for a writer, as a plain open of a FIFO would.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!file) {
    if (fd >= 0) close(fd);
    g_errorCallback("iniparser: cannot open %s\n", path);
    return nullptr;
  }
  // A folder or a FIFO opens for reading too, but holds no ini text.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(file);
    g_errorCallback("iniparser: cannot read %s\n", path);
    return nullptr;
  }
  dictionary* dict = dictionary_new(0);
  if (!dict) {
    fclose(file);
    return nullptr;
  }

  unsigned char bom[3] = {0, 0, 0};
  if (fread(bom, 1, 3, file) != 3 || bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF) {
    rewind(file);
  }

  std::string section;
  std::string raw;
  int lineNumber = 0;
  int errors = 0;
  bool outOfMemory = false;
  while (!outOfMemory && ReadLine(file, raw)) {
    ++lineNumber;
    std::string line = Strip(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;

    if (line.front() == '[' && line.back() == ']') {
      size_t closing = line.find(']');
      // "[]" keeps the current section; "[ ]" names the empty one.
      if (closing > 1) section = Lower(Strip(line.substr(1, closing - 1)));
      outOfMemory = iniparser_set(dict, section.c_str(), nullptr) != 0;
    } else {
      size_t equals = line.find('=');
      if (equals == std::string::npos || equals == 0) {
        g_errorCallback("iniparser: syntax error in %s (%d):\n-> %s\n", path, lineNumber,
                        line.c_str());
        ++errors;
        continue;
      }
      std::string key = Lower(Strip(line.substr(0, equals)));
      std::string value = ParseValue(line.substr(equals + 1));
      std::string name = section + ":" + key;
      outOfMemory = iniparser_set(dict, name.c_str(), value.c_str()) != 0;
    }
    if (outOfMemory) g_errorCallback("iniparser: memory allocation failure\n");
  }
  bool readError = ferror(file) != 0;
  fclose(file);
  if (readError) g_errorCallback("iniparser: cannot read %s\n", path);
  if (errors > 0 || outOfMemory || readError) {
    iniparser_freedict(dict);
    return nullptr;
  }
  return dict;
}

bool SectionReadsBack(const std::string& section) {
  return !section.empty() && !IsBlank(section.front()) && !IsBlank(section.back()) &&
         section.find(']') == std::string::npos;
}

bool KeyReadsBack(const std::string& key) {
  return !key.empty() && !IsBlank(key.front()) && !IsBlank(key.back()) &&
         key.find('=') == std::string::npos && key.front() != ';' && key.front() != '#' &&
         key.front() != '[';
}

bool ValueReadsBack(const std::string& value) {
  return !NeedsQuotes(value) || value.find('"') == std::string::npos ||
         value.find('\'') == std::string::npos;
}

}  // namespace qxini

extern "C" dictionary* iniparser_load(const char* path) { return qxini::LoadFile(path); }

void iniparser_patch_dump_ini(dictionary* dict, FILE* file) {
  if (!dict || !file) return;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
  for (ssize_t i = 0; i < dict->size; ++i) {
    if (!dict->key[i] || !dict->val[i]) continue;
    std::string name = dict->key[i];
    // Only the first ':' separates section and key, so a key holding ':' survives.
    size_t colon = name.find(':');
    if (colon == std::string::npos || colon + 1 == name.size()) continue;
    sections[name.substr(0, colon)].emplace_back(name.substr(colon + 1), dict->val[i]);
  }
  for (const auto& [section, pairs] : sections) {
    fprintf(file, "[%s]\n", section.c_str());
    for (const auto& [key, value] : pairs) {
      fprintf(file, "%s = %s\n", key.c_str(), ValueForFile(value).c_str());
    }
    fputs("\n", file);
  }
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
