// CIniObj: one ini file held in memory as an iniparser dictionary. Names are looked up as
// "section:key" in lower case; see iniparser_patch.h for the file format.
#pragma once

#include <string>

// iniparser's dictionary, as its dictionary.h declares it; a user of CIniObj needs no more.
typedef struct _dictionary_ dictionary;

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
  // Writes the loaded contents to the loaded path. False, with the file untouched, when
  // nothing is loaded, an entry cannot be written so that it reads back, or the path is not
  // a regular file (a FIFO would block); false also when the write fails.
  bool save();

  // out = "section:key", or "section" when key is null. False, out untouched, when section
  // is null or empty.
  bool formatIniKey(const char* section, const char* key, std::string& out);

  // The value under section and key, or defaultValue when nothing is loaded, section is
  // empty, or the name has no value (missing, or a section entry).
  int getIni_int(std::string section, std::string key, int defaultValue);
  std::string getIni_string(std::string section, std::string key, std::string defaultValue);

  // Stores a value in memory until save. False when nothing is loaded, section or key is
  // empty, any of them holds a line break or a NUL, the key starts with '[', the name
  // "section:key" is longer than iniparser keeps, or save could write no line that reads
  // back as this section, key and value (outer blanks, ']' in a section, '=' in a key, a key
  // starting with ';' or '#', a value holding both kinds of quote that must be quoted, ...).
  bool setIni_int(std::string section, std::string key, int value);
  bool setIni_string(std::string section, std::string key, std::string value);

 private:
  const char* lookup(const std::string& section, const std::string& key);

  std::string mIniPath;
  dictionary* mpDictionary;
};
