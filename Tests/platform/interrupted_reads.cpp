#include "interrupted_reads.h"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

namespace {

thread_local int g_toInterrupt = 0;
thread_local int g_interrupted = 0;

}  // namespace

namespace qxtest {

void InterruptNextReads(int count) {
  g_toInterrupt = count;
  g_interrupted = 0;
}

int InterruptedReads() { return g_interrupted; }

}  // namespace qxtest

extern "C" ssize_t read(int fd, void* buffer, size_t length) {
  if (g_toInterrupt > 0) {
    --g_toInterrupt;
    ++g_interrupted;
    errno = EINTR;
    return -1;
  }
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  return real(fd, buffer, length);
}
