// Fuzz target: the backup scan's readers of other programs' files, each given the input as
// the whole file: the full, short and iCloud readers of backup_config.ini, the products'
// settings-file reader, and the reader of WhatsApp's preferences file inside an iOS backup.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BackupScanInternal.h"
#include "ITunesDeviceListen.h"
#include "iniparser_patch.h"

namespace {

int Silent(const char*, ...) { return 0; }

// A folder of our own holding the file and the data folder its paths may name; removed when
// the run ends. "" when none could be made.
std::string* gScratch = nullptr;

void RemoveScratch() { std::filesystem::remove_all(*gScratch); }

const std::string& Scratch() {
  if (gScratch == nullptr) {
    char pattern[] = "/tmp/qx_fuzz_backup_XXXXXX";
    gScratch = new std::string(mkdtemp(pattern) != nullptr ? pattern : "");
    if (!gScratch->empty()) {
      std::atexit(RemoveScratch);
      setenv("HOME", gScratch->c_str(), 1);  // the log file goes there
      mkdir((*gScratch + "/data").c_str(), 0700);
      mkdir((*gScratch + "/ios").c_str(), 0700);
    }
    iniparser_patch_set_error_callback(Silent);
  }
  return *gScratch;
}

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The deepest element nesting of a parsed document, walked without recursion.
int TreeDepth(const TiXmlNode* root) {
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr;
         child = child->NextSibling()) {
      pending.push_back({child, depth + (child->ToElement() != nullptr ? 1 : 0)});
    }
  }
  return deepest;
}

// The count that guards TinyXML must never fall short of the nesting TinyXML reaches: every
// document it lets through is parsed here as the settings reader parses it, and a tree deeper
// than counted ends the run. A count that falls short is found at any depth, long before it
// would let a document through that overflows the stack.
void CheckNestingCount(const uint8_t* data, size_t size) {
  constexpr int kLimit = 256;
  const char* bytes = reinterpret_cast<const char*>(data);
  std::string text(bytes, strnlen(bytes, size));
  const int counted = backup_scan::TinyXmlNesting(text, kLimit);
  if (counted > kLimit) return;
  text.append(4, '\0');
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  const int parsed = TreeDepth(&document);
  if (parsed > counted) {
    std::fprintf(stderr, "TinyXML nests %d deep, counted %d\n", parsed, counted);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Scratch();
  if (folder.empty()) return 0;
  CITunesDeviceListen scanner;

  std::string ini = folder + "/backup_config.ini";
  if (WriteWhole(ini, data, size)) {
    delete scanner.GetDeiveInfoFromIni(ini);
    delete scanner.GetBackupDevice(ini);
    delete scanner.GetIcloudDevice(ini);
  }

  // The flat layout of the preferences file's id.
  if (WriteWhole(folder + "/ios/681840b90e793135c38aafed9c9694011cfe95e0", data, size)) {
    GetWhatsAppAccountiOS(folder + "/ios");
  }

  std::string settings = folder + "/setting.xml";
  if (WriteWhole(settings, data, size)) {
    std::set<std::string> roots;
    scanner.ParseXMLSetting(settings, roots);
  }
  CheckNestingCount(data, size);
  return 0;
}
