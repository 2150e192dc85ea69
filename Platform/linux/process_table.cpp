// The process table on Linux, read from /proc.
//
// The original platform keeps the first 16 characters of a command name; Linux keeps 15 in
// /proc/PID/comm. When comm is exactly 15 characters long it may have been cut, so the name
// is taken from the executable's file name (or argv[0]) when that starts with comm, and cut
// to 16 characters, so that names compare as they would on the original platform.
#include "qxp/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "hooks.h"

namespace qxp {
namespace {

constexpr size_t kLinuxCommLength = 15;
constexpr size_t kNameLength = 16;

// Reads a small /proc file whole; nullopt when it cannot be opened.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[512];
  while (text.size() < limit) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (text.size() > limit) text.resize(limit);
  return text;
}

std::string Basename(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> ExeBasename(const std::string& dir) {
  auto target = internal::ReadExeLink(dir + "/exe");
  if (!target) return std::nullopt;
  return Basename(*target);
}

std::optional<std::string> Argv0Basename(const std::string& dir) {
  auto cmdline = ReadSmallFile(dir + "/cmdline", 4096);
  if (!cmdline || cmdline->empty()) return std::nullopt;
  return Basename(std::string(cmdline->c_str()));  // up to the first zero byte
}

std::string LongName(const std::string& dir, const std::string& comm) {
  if (comm.size() != kLinuxCommLength) return comm;
  for (auto candidate : {ExeBasename(dir), Argv0Basename(dir)}) {
    if (candidate && candidate->compare(0, comm.size(), comm) == 0) {
      return candidate->substr(0, kNameLength);
    }
  }
  return comm;
}

bool ReadProcTable(std::vector<ProcessEntry>& out) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc) return false;
  std::vector<ProcessEntry> entries;
  while (dirent* de = readdir(proc.get())) {
    char* end = nullptr;
    long pid = strtol(de->d_name, &end, 10);
    if (de->d_name[0] < '0' || de->d_name[0] > '9' || *end != '\0' || pid <= 0) continue;
    std::string dir = std::string("/proc/") + de->d_name;
    auto comm = ReadSmallFile(dir + "/comm", 64);
    if (!comm) continue;  // the process ended while the table was read
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    ProcessEntry entry;
    entry.pid = static_cast<int>(pid);
    entry.name = LongName(dir, *comm);
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) return false;
  out = std::move(entries);
  return true;
}

}  // namespace

bool ReadProcessTable(std::vector<ProcessEntry>& out) {
  std::function<bool(std::vector<ProcessEntry>&)> provider;
  {
    std::lock_guard<std::mutex> lock(internal::OverridesMutex());
    provider = internal::Overrides().processTable;
  }
  if (!provider) return ReadProcTable(out);
  std::vector<ProcessEntry> entries;
  if (!provider(entries)) return false;
  out = std::move(entries);
  return true;
}

}  // namespace qxp
