// Console log on Linux: one line per message on standard error, behind a local time stamp
// and "name[pid:tid]", as the original platform's diagnostic log writes them.
#include "qxp/console_log.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "hooks.h"

namespace qxp {
namespace {

struct ConsoleState {
  std::mutex mu;
  internal::ConsoleSink sink;
};

ConsoleState& State() {
  static ConsoleState* state = new ConsoleState;  // never destroyed: logging may run at exit
  return *state;
}

std::string FormatMessage(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, args);
  vsnprintf(&text[0], text.size(), format, copy);
  va_end(copy);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string Prefix() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[64];
  size_t len = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char prefix[160];
  snprintf(prefix, sizeof prefix, "%.*s.%03ld %s[%d:%d] ", static_cast<int>(len), stamp,
           now.tv_nsec / 1000000L, program_invocation_short_name, static_cast<int>(getpid()),
           static_cast<int>(gettid()));
  return prefix;
}

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere to report a failing standard error
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void ConsoleLogV(const char* format, va_list args) {
  if (format == nullptr) return;
  std::string message = FormatMessage(format, args);
  ConsoleState& state = State();
  std::lock_guard<std::mutex> lock(state.mu);
  if (state.sink) {
    std::string text = message;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    state.sink(text);
    return;
  }
  std::string line = Prefix() + message;
  if (line.back() != '\n') line.push_back('\n');
  WriteAll(STDERR_FILENO, line);
}

void ConsoleLog(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  ConsoleLogV(format, args);
  va_end(args);
}

namespace internal {

void SetConsoleSink(ConsoleSink sink) {
  ConsoleState& state = State();
  std::lock_guard<std::mutex> lock(state.mu);
  state.sink = std::move(sink);
}

}  // namespace internal
}  // namespace qxp
