// Reading regular files without blocking, on Linux.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "qxp/files.h"

namespace qxp {
namespace {

// Room for what a file read beyond the size it had at the opening.
constexpr size_t kProbeSize = 4096;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<FileBytes> Fail(ReadFailure why, ReadFailure* failure) {
  if (failure != nullptr) *failure = why;
  return std::nullopt;
}

}  // namespace

int OpenRegularFile(const std::string& path, uint64_t* size) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  int refusal = 0;
  if (fstat(fd, &info) != 0) {
    refusal = errno;
  } else if (!S_ISREG(info.st_mode)) {
    refusal = EINVAL;
  }
  if (refusal != 0) {
    close(fd);
    errno = refusal;
    return -1;
  }
  // Reads of a regular file never wait anyway; the flag goes so that the descriptor reads
  // as a plain open's would.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  return fd;
}

ssize_t ReadFully(int fd, void* buffer, size_t length) {
  char* at = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < length) {
    const ssize_t n = read(fd, at + got, length - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

std::optional<FileBytes> ReadRegularFile(const std::string& path, size_t maxSize,
                                         ReadFailure* failure) {
  uint64_t size = 0;
  const Descriptor fd(OpenRegularFile(path, &size));
  if (fd.get() < 0) {
    return Fail(errno == EINVAL ? ReadFailure::kNotRegular : ReadFailure::kCannotOpen, failure);
  }
  if (size > maxSize || size >= SIZE_MAX) return Fail(ReadFailure::kTooLarge, failure);

  // The block holds the size found at the opening and the zero byte. One more read tells
  // whether the file ended there; when it grew, the block grows for what that read brought.
  size_t capacity = static_cast<size_t>(size);
  char* block = static_cast<char*>(std::malloc(capacity + 1));
  if (block == nullptr) return Fail(ReadFailure::kNoMemory, failure);
  auto failed = [&](ReadFailure why) {
    std::free(block);
    return Fail(why, failure);
  };
  size_t done = 0;
  for (;;) {
    const ssize_t n = ReadFully(fd.get(), block + done, capacity - done);
    if (n < 0) return failed(ReadFailure::kReadError);
    done += static_cast<size_t>(n);
    if (done < capacity) break;  // the file ended before the block was full
    // One byte beyond maxSize at the most, enough to tell that the file holds more.
    char probe[kProbeSize];
    const size_t room = maxSize - done;
    const ssize_t more = ReadFully(fd.get(), probe, room < kProbeSize ? room + 1 : kProbeSize);
    if (more < 0) return failed(ReadFailure::kReadError);
    if (more == 0) break;
    const size_t extra = static_cast<size_t>(more);
    if (extra > room) return failed(ReadFailure::kTooLarge);
    const size_t limit = std::min(maxSize, SIZE_MAX - 1);  // the zero byte needs room too
    const size_t doubled = capacity > limit / 2 ? limit : capacity * 2;
    const size_t grown = std::max(doubled, done + extra);
    char* larger = static_cast<char*>(std::realloc(block, grown + 1));
    if (larger == nullptr) return failed(ReadFailure::kNoMemory);
    block = larger;
    std::copy(probe, probe + extra, block + done);
    done += extra;
    capacity = grown;
  }
  block[done] = '\0';
  return FileBytes(block, done);
}

}  // namespace qxp
