#include "IniObj.h"

#include <cstdio>
#include <cstdlib>

#include <iniparser.h>

#include "iniparser_patch.h"
#include "std_file.h"
#include "std_path.h"

namespace {

// A line break cannot be written back; a NUL would cut the text where iniparser reads it.
bool HasLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

CIniObj::CIniObj() : mpDictionary(nullptr) {}

CIniObj::~CIniObj() { unload(); }

bool CIniObj::load(std::string path) {
  STD_PATH_FormatA(path);
  if (!STD_PATH_ExistA(path)) {
    if (FILE* created = STD_FILE_OpenA(path, "w")) fclose(created);
  }
  dictionary* loaded = qxini::LoadFile(path.c_str());
  unload();
  mpDictionary = loaded;
  if (!loaded) return false;
  mIniPath = path;
  return true;
}

void CIniObj::unload() {
  if (mpDictionary) iniparser_freedict(mpDictionary);
  mpDictionary = nullptr;
}

bool CIniObj::save() {
  if (!mpDictionary) return false;
  // The whole text first: an entry that cannot be written leaves the old file as it was.
  std::string text;
  if (!qxini::DumpText(mpDictionary, &text)) return false;
  return STD_FILE_WriteBufA(mIniPath, text.data(), static_cast<int>(text.size()));
}

bool CIniObj::formatIniKey(const char* section, const char* key, std::string& out) {
  if (!section || !*section) return false;
  out = key ? std::string(section) + ":" + key : std::string(section);
  return true;
}

const char* CIniObj::lookup(const std::string& section, const std::string& key) {
  std::string name;
  if (!mpDictionary || !formatIniKey(section.c_str(), key.c_str(), name)) return nullptr;
  // iniparser would look up the name's first kMaxNameLength bytes: another entry.
  if (name.size() > qxini::kMaxNameLength) return nullptr;
  // A section entry is found with a null value: that counts as missing.
  return iniparser_getstring(mpDictionary, name.c_str(), nullptr);
}

int CIniObj::getIni_int(std::string section, std::string key, int defaultValue) {
  const char* value = lookup(section, key);
  return value ? static_cast<int>(strtol(value, nullptr, 0)) : defaultValue;
}

std::string CIniObj::getIni_string(std::string section, std::string key, std::string defaultValue) {
  const char* value = lookup(section, key);
  return value ? std::string(value) : defaultValue;
}

bool CIniObj::setIni_int(std::string section, std::string key, int value) {
  return setIni_string(section, key, std::to_string(value));
}

bool CIniObj::setIni_string(std::string section, std::string key, std::string value) {
  if (!mpDictionary || section.empty() || key.empty()) return false;
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value))
    return false;
  // A key starting with '[' is writable only in some forms (never beside a value ending
  // with ']' written as it is); setters keep away from it.
  if (key.front() == '[') return false;
  std::string name;
  formatIniKey(section.c_str(), key.c_str(), name);
  // Stored in lower case, as iniparser_set does; refused unless save can write it back.
  if (!qxini::EntryReadsBack(mpDictionary, LowerAscii(name), value)) return false;
  return iniparser_set(mpDictionary, name.c_str(), value.c_str()) == 0;
}
