// AFCDirectoryAccess: copies between local files and device files. The local side goes
// through POSIX calls; the device side through the object's own operations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "AFCDirectoryAccess.h"
#include "qxp/console_log.h"
#include "qxp/files.h"
#include "qxp/notification_center.h"
#include "qxp/text.h"

namespace {

// Closes a descriptor when the scope ends (unless released first).
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close reported a failure (a write that did not reach the disk).
  bool closeNow() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The last component of a path ("/" for the root, trailing slashes ignored).
std::string LastComponent(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "" : "/";
  size_t start = path.find_last_of('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return path.substr(start, end + 1 - start);
}

// base and component with exactly one slash between them.
std::string JoinPath(const std::string& base, const std::string& component) {
  size_t first = component.find_first_not_of('/');
  if (first == std::string::npos) return base;
  std::string tail = component.substr(first);
  if (base.empty()) return tail;
  size_t end = base.find_last_not_of('/');
  if (end == std::string::npos) return "/" + tail;
  return base.substr(0, end + 1) + "/" + tail;
}

// The sorted entry names of a local folder but "." and ".."; false when it cannot be listed
// whole.
bool ListFolder(const std::string& path, std::vector<std::string>* names) {
  std::vector<qxp::FolderEntry> entries;
  const qxp::FolderListing listing = qxp::ListFolder(path, entries, qxp::FolderOrder::kByName);
  for (qxp::FolderEntry& entry : entries) names->push_back(std::move(entry.name));
  return listing == qxp::FolderListing::kComplete;
}

std::string SystemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The whole text of the link at `path`, however long; nullopt with errno set when it cannot
// be read whole.
std::optional<std::string> LinkText(const std::string& path) {
  std::string text(1024, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    // The buffer is full, so the text may have been cut: read again with more room (the file
    // system bounds link texts far below the limit here).
    if (text.size() >= (1u << 20)) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    text.resize(text.size() * 2);
  }
}

}  // namespace

bool AFCDirectoryAccess::remoteFileIsMissing(const std::string& remotePath) {
  qxp::AFCIteratorRef iterator = nullptr;
  const qxp::MDStatus status = qxp::AFCFileInfoOpen(mAfc, remotePath.c_str(), &iterator);
  if (status == qxp::MDStatus{8}) return true;  // the device says nothing is there
  if (status == 0) {
    qxp::AFCKeyValueClose(iterator);
    setLastError("Won't overwrite existing file");
    return false;
  }
  // Whether something is there is unknown: writing could empty it.
  return checkStatus(status, "AFCFileInfoOpen");
}

bool AFCDirectoryAccess::copyLocalFileToRemoteFile(const std::string& localPath,
                                                   const std::string& remotePath) {
  qxp::NotificationCenter& center = qxp::NotificationCenter::Default();
  if (!ensureConnectionIsOpen()) return false;
  if (!remoteFileIsMissing(remotePath)) return false;
  // Only regular files are copied (a FIFO or a device would never end), and a FIFO is not
  // waited for.
  uint64_t size = 0;
  Fd input(qxp::OpenRegularFile(localPath, &size));
  if (input.get() < 0) {
    setLastError("Can't open input file");
    return false;
  }
  // The counts travel as 32-bit numbers: a file of 2 GiB or more shows them cut.
  PlistDictionary info{{"Source", localPath},
                       {"Target", remotePath},
                       {"Size", static_cast<int32_t>(static_cast<uint32_t>(size))}};
  center.Post(kCopyBeginNotification, this, &info);
  std::unique_ptr<AFCFileReference> output = openForWrite(remotePath);
  if (!output) return false;
  uint32_t done = 0;
  PlistByteArray piece(kCopyPieceSize);
  for (;;) {
    info["Done"] = static_cast<int32_t>(done);
    center.Post(kCopyProgressNotification, this, &info);
    ssize_t n = qxp::ReadFully(input.get(), piece.data(), kCopyPieceSize);
    if (n < 0) {
      setLastError(SystemError("Can't read input file"));
      return false;  // the device file is closed as the reference goes
    }
    if (n == 0) break;
    piece.resize(static_cast<size_t>(n));
    if (!output->writeNSData(piece)) {
      setLastError(output->lasterror().value_or("AFCFileRefWrite failed"));
      return false;
    }
    piece.resize(kCopyPieceSize);
    done += static_cast<uint32_t>(n);
  }
  if (!output->closeFile()) {
    setLastError(output->lasterror().value_or("AFCFileRefClose failed"));
    return false;
  }
  center.Post(kCopyDoneNotification, this, &info);
  clearLastError();
  return true;
}

bool AFCDirectoryAccess::copyLocalFileToRemoteDir(const std::string& localPath,
                                                  const std::string& remoteDir) {
  std::vector<std::pair<uint64_t, uint64_t>> ancestors;
  return copyIntoDir(localPath, remoteDir, ancestors);
}

bool AFCDirectoryAccess::copyIntoDir(const std::string& localPath, const std::string& remoteDir,
                                     std::vector<std::pair<uint64_t, uint64_t>>& ancestors) {
  // Links are followed here: a link to nothing does not exist. The path itself refused is
  // left without a text; an entry of a folder being copied gets one.
  struct stat st;
  if (::stat(localPath.c_str(), &st) != 0) {
    if (!ancestors.empty()) setLastError(SystemError("Can't find input entry"));
    return false;
  }
  std::string target = JoinPath(remoteDir, LastComponent(localPath));
  if (!S_ISDIR(st.st_mode)) {
    struct stat link;
    if (::lstat(localPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      std::optional<std::string> linkText = LinkText(localPath);
      if (!linkText) {
        setLastError(SystemError("Can't read input link"));
        return false;
      }
      // A link text that is no UTF-8 has no device form.
      std::optional<std::string> linkTarget;
      if (qxp::IsValidUtf8(*linkText)) linkTarget = std::move(linkText);
      return symlink(target, linkTarget);
    }
    return copyLocalFileToRemoteFile(localPath, target);
  }
  // Folders on the current path, so a link back into the tree ends the copy instead of
  // entering it again and again.
  std::pair<uint64_t, uint64_t> id{static_cast<uint64_t>(st.st_dev),
                                   static_cast<uint64_t>(st.st_ino)};
  if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
    setLastError("Won't copy a link loop: " + localPath +
                 " leads back into the folder being copied");
    return false;
  }
  if (!mkdir(target)) return false;
  std::vector<std::string> names;
  if (!ListFolder(localPath, &names)) {
    setLastError(SystemError("Can't list input folder"));
    return false;
  }
  ancestors.push_back(id);
  for (const std::string& name : names) {
    if (!copyIntoDir(JoinPath(localPath, name), target, ancestors)) {
      qxp::ConsoleLog("failed on %s/%s: %s", localPath.c_str(), name.c_str(),
                      lasterror() ? lasterror()->c_str() : "(null)");
      ancestors.pop_back();
      return false;
    }
  }
  ancestors.pop_back();
  return true;
}

bool AFCDirectoryAccess::copyRemoteFileToLocalFile(const std::string& remotePath,
                                                   const std::string& localPath) {
  if (!ensureConnectionIsOpen()) return false;
  // Any entry counts, a link that leads nowhere too.
  struct stat st;
  if (::lstat(localPath.c_str(), &st) == 0) {
    setLastError("Won't overwrite existing file");
    return false;
  }
  std::unique_ptr<AFCFileReference> input = openForRead(remotePath);
  if (!input) return false;
  // Created here and only here: an entry that appeared meanwhile (a planted link too) is
  // neither followed nor replaced.
  Fd output(::open(localPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (output.get() < 0) {
    setLastError(errno == EEXIST ? "Won't overwrite existing file" : "Can't open output file");
    return false;
  }
  std::vector<char> buffer(kCopyPieceSize);
  for (;;) {
    uint32_t n = input->readN(kCopyPieceSize, buffer.data());
    if (n == 0) {
      // 0 is the end of the file only when the read succeeded.
      if (input->lasterror()) {
        setLastError(*input->lasterror());
        return false;
      }
      break;
    }
    if (!WriteAll(output.get(), buffer.data(), n)) {
      setLastError(SystemError("Can't write output file"));
      return false;
    }
  }
  if (!output.closeNow()) {
    setLastError(SystemError("Can't write output file"));
    return false;
  }
  clearLastError();
  input->closeFile();
  return true;
}
