// CIniObj: one ini file held in memory as an iniparser dictionary. Names are looked up as
// "section:key" in lower case; see iniparser_patch.h for the file format.
#pragma once

#include <string>

#include <iniparser.h>

class CIniObj {
 public:
  CIniObj();
  ~CIniObj();
  CIniObj(const CIniObj&) = delete;
  CIniObj& operator=(const CIniObj&) = delete;

  // Reads the file at path (normalised), creating it empty when nothing is there. True when
  // it was read; on failure nothing is loaded and the path of an earlier load stays.
  bool load(std::string path);
  // Frees the loaded contents; the path stays.
  void unload();
  // Writes the loaded contents to the loaded path; does nothing when nothing is loaded.
  void save();

  // out = "section:key", or "section" when key is null. False, out untouched, when section
  // is null or empty.
  bool formatIniKey(const char* section, const char* key, std::string& out);

  // The value under section and key, or defaultValue when nothing is loaded, section is
  // empty, or the name has no value (missing, or a section entry).
  int getIni_int(std::string section, std::string key, int defaultValue);
  std::string getIni_string(std::string section, std::string key, std::string defaultValue);

  // Stores a value in memory until save. False when nothing is loaded, section or key is
  // empty, any of them holds a line break, a name would not read back as itself (outer
  // blanks, ']' in a section, '=' in a key, a key starting with ';', '#' or '['), or the
  // value holds both kinds of quote and would need quoting (it could not be read back).
  bool setIni_int(std::string section, std::string key, int value);
  bool setIni_string(std::string section, std::string key, std::string value);

 private:
  const char* lookup(const std::string& section, const std::string& key);

  std::string mIniPath;
  dictionary* mpDictionary;
};
