// Fuzz target: the ini loader on arbitrary file contents (backup_config.ini files come from
// backups on disk), then the writer on whatever was loaded, with a round-trip oracle: what
// was loaded must save, and the saved text must load back as the same names and values (and
// save again as the same text).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <iniparser.h>

#include "iniparser_patch.h"

namespace {

int Silent(const char*, ...) { return 0; }

// Loads bytes through a temporary file (the loader reads paths); null when they do not load.
dictionary* LoadBytes(const std::string& bytes) {
  char path[] = "/tmp/qx_fuzz_ini_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  dictionary* dict = done == bytes.size() ? iniparser_load(path) : nullptr;
  unlink(path);
  return dict;
}

// Every key entry (a name with a value); section entries are left out, since a section
// without keys is not written.
std::map<std::string, std::string> Keys(const dictionary* dict) {
  std::map<std::string, std::string> keys;
  for (ssize_t i = 0; i < dict->size; ++i)
    if (dict->key[i] && dict->val[i]) keys[dict->key[i]] = dict->val[i];
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (iniparser_patch_set_error_callback(Silent), true);
  (void)quiet;

  dictionary* first = LoadBytes(std::string(reinterpret_cast<const char*>(data), size));
  if (first == nullptr) return 0;
  std::string saved;
  if (!qxini::DumpText(first, &saved)) abort();  // it was read from a file: it must write
  dictionary* second = LoadBytes(saved);
  if (second == nullptr) abort();  // the writer's text does not load
  std::string again;
  if (Keys(first) != Keys(second) || !qxini::DumpText(second, &again) || again != saved) abort();
  iniparser_freedict(second);
  iniparser_freedict(first);
  return 0;
}
