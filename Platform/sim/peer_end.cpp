// The simulator's end of a service socket (PeerEnd in sim/device_spec.h): the simulator makes
// one for every service it starts; tests and scripted peers speak through it.
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>
#include <algorithm>
#include <cerrno>
#include <exception>

#include "plistCpp/Plist.hpp"
#include "sim/device_spec.h"

namespace qxp::sim {

// Carries length-prefixed plist messages over one end of a stream socket. readPlist and writePlist
// convert between values and bytes and go through readFrame and writeFrame, which rest on
// readExact and writeRaw. Socket and plist failures come back as false. The object owns the
// descriptor it is built with: close() releases it once, while abort() only shuts it down, and
// both set the flag that ends waitUntilRead.
PeerEnd::PeerEnd(int fd) : fd_(fd) {}
PeerEnd::~PeerEnd() { close(); }

// Loops because recv may return fewer bytes than asked for. On false, out keeps whatever arrived
// before the end or the error; n of 0 succeeds without touching the socket.
bool PeerEnd::readExact(size_t n, std::string* out) {
  out->clear();
  while (out->size() < n) {
    char buffer[4096];
    size_t want = std::min(sizeof buffer, n - out->size());
    ssize_t got = ::recv(fd_, buffer, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

bool PeerEnd::readFrame(std::string* body) {
  std::string prefix;
  if (!readExact(4, &prefix)) return false;
  // The length is big-endian. Going through uint8_t keeps bytes of 0x80 and above from being
  // sign-extended: 00 00 01 02 gives 258.
  uint32_t n = (uint32_t(uint8_t(prefix[0])) << 24) | (uint32_t(uint8_t(prefix[1])) << 16) |
               (uint32_t(uint8_t(prefix[2])) << 8) | uint32_t(uint8_t(prefix[3]));
  return readExact(n, body);
}

bool PeerEnd::writeRaw(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed socket into an error return; without it SIGPIPE would
    // by default end the process.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool PeerEnd::waitUntilRead() {
  for (;;) {
    // Tested on every turn, so close() or abort() from another thread ends the wait.
    if (stopped_.load()) return false;
    int unread = 0;
    if (::ioctl(fd_, SIOCOUTQ, &unread) != 0) return false;
    if (unread == 0) return true;  // also once the library's end is closed
    ::sched_yield();
  }
}

bool PeerEnd::writeFrame(const std::string& body) {
  uint32_t n = static_cast<uint32_t>(body.size());
  std::string prefix{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  return writeRaw(prefix + body);
}

bool PeerEnd::readPlist(PlistValue* value) {
  std::string body;
  if (!readFrame(&body)) return false;
  try {
    Plist::readPlist(body.data(), static_cast<int64_t>(body.size()), *value);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool PeerEnd::writePlist(const PlistValue& value) {
  std::vector<char> xml;
  try {
    Plist::writePlistXML(xml, value);
  } catch (const std::exception&) {
    return false;
  }
  return writeFrame(std::string(xml.begin(), xml.end()));
}

std::string PeerEnd::readToEnd() {
  std::string all;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return all;
    all.append(buffer, static_cast<size_t>(got));
  }
}

void PeerEnd::shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

// Blocks until something arrives. A data byte gives false and is consumed, so it is lost to later
// reads.
bool PeerEnd::readEof() {
  char c;
  for (;;) {
    ssize_t got = ::recv(fd_, &c, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    return got == 0;
  }
}

void PeerEnd::close() {
  // Shutting down first wakes a peer thread blocked in recv on this end.
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  closed_ = true;
  stopped_.store(true);
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
}

// Leaves the descriptor open, so its number cannot be reused while another thread is still in recv
// on it; close() releases it later.
void PeerEnd::abort() {
  std::lock_guard<std::mutex> lock(mu_);
  stopped_.store(true);
  if (!closed_) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace qxp::sim
