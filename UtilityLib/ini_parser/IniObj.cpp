#include "IniObj.h"

#include <cstdio>
#include <cstdlib>

#include "iniparser_patch.h"
#include "std_file.h"
#include "std_path.h"

namespace {

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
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

void CIniObj::save() {
  if (!mpDictionary) return;
  FILE* file = STD_FILE_OpenA(mIniPath, "w");
  if (!file) return;
  iniparser_patch_dump_ini(mpDictionary, file);
  fclose(file);
}

bool CIniObj::formatIniKey(const char* section, const char* key, std::string& out) {
  if (!section || !*section) return false;
  out = key ? std::string(section) + ":" + key : std::string(section);
  return true;
}

const char* CIniObj::lookup(const std::string& section, const std::string& key) {
  std::string name;
  if (!mpDictionary || !formatIniKey(section.c_str(), key.c_str(), name)) return nullptr;
  // A section entry is found with a null value: that counts as missing.
  return iniparser_getstring(mpDictionary, name.c_str(), nullptr);
}

int CIniObj::getIni_int(std::string section, std::string key, int defaultValue) {
  const char* value = lookup(section, key);
  return value ? static_cast<int>(strtol(value, nullptr, 0)) : defaultValue;
}

std::string CIniObj::getIni_string(std::string section, std::string key,
                                   std::string defaultValue) {
  const char* value = lookup(section, key);
  return value ? std::string(value) : defaultValue;
}

bool CIniObj::setIni_int(std::string section, std::string key, int value) {
  return setIni_string(section, key, std::to_string(value));
}

bool CIniObj::setIni_string(std::string section, std::string key, std::string value) {
  if (!mpDictionary || section.empty() || key.empty()) return false;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (!qxini::SectionReadsBack(section) || !qxini::KeyReadsBack(key)) return false;
  if (!qxini::ValueReadsBack(value)) return false;
  std::string name;
  formatIniKey(section.c_str(), key.c_str(), name);
  return iniparser_set(mpDictionary, name.c_str(), value.c_str()) == 0;
}
