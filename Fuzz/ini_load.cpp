// Fuzz target: the ini loader on arbitrary file contents (backup_config.ini files come from
// backups on disk), then the writer on whatever was loaded.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "iniparser_patch.h"

namespace {

int Silent(const char*, ...) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (iniparser_patch_set_error_callback(Silent), true);
  (void)quiet;

  char path[] = "/tmp/qx_fuzz_ini_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);

  dictionary* dict = iniparser_load(path);
  unlink(path);
  if (dict == nullptr) return 0;

  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  if (out != nullptr) {
    iniparser_patch_dump_ini(dict, out);
    std::fclose(out);
  }
  std::free(text);
  iniparser_freedict(dict);
  return 0;
}
