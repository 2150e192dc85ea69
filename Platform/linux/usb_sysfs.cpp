// The USB layer's Linux source: the devices listed under /sys/bus/usb/devices, then the
// kernel's uevents for USB devices that arrive and leave.

#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "qxp/text.h"
#include "usb_registry.h"

namespace qxp::usb_internal {
namespace {

// Sysfs entry name ("1-1.2") -> the attached device there: its service id and what was read.
struct Known {
  UsbObject id;
  DeviceInfo info;
};
std::mutex g_mapMutex;
std::map<std::string, Known>* g_known = new std::map<std::string, Known>;

bool SameDevice(const DeviceInfo& a, const DeviceInfo& b) {
  return a.name == b.name && a.serial == b.serial && a.product == b.product &&
         a.vendor == b.vendor && a.vid == b.vid && a.pid == b.pid;
}

// One sysfs attribute without its trailing line breaks; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const std::string& dir, const char* name) {
  std::string path = dir + "/" + name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > 65536) break;  // sysfs attributes are one page at most
  }
  ::close(fd);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::optional<std::string> ReadText(const std::string& dir, const char* name) {
  std::optional<std::string> text = ReadAttribute(dir, name);
  if (!text || !qxp::IsValidUtf8(*text)) return std::nullopt;
  return text;
}

// idVendor and idProduct hold four hexadecimal digits.
std::optional<uint16_t> ReadId(const std::string& dir, const char* name) {
  std::optional<std::string> text = ReadAttribute(dir, name);
  if (!text || text->empty() || text->size() > 4) return std::nullopt;
  for (char c : *text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return static_cast<uint16_t>(std::strtoul(text->c_str(), nullptr, 16));
}

// Caller holds g_mapMutex.
void DetachEntryLocked(const std::string& entry) {
  auto found = g_known->find(entry);
  if (found == g_known->end()) return;
  Detach(found->second.id);
  g_known->erase(found);
}

// Attaches the device at `entry`. A device already attached there stays when it is the same
// one (a repeated event); another one there means the old one left unnoticed: it is
// detached first.
void AttachEntry(const std::string& root, const std::string& entry) {
  std::optional<DeviceInfo> info = SysfsReadDevice(root, entry);
  if (!info) return;
  std::lock_guard<std::mutex> lock(g_mapMutex);
  auto found = g_known->find(entry);
  if (found != g_known->end()) {
    if (SameDevice(found->second.info, *info)) return;
    DetachEntryLocked(entry);
  }
  UsbObject id = Attach(*info);
  (*g_known)[entry] = Known{id, std::move(*info)};
}

void DetachEntry(const std::string& entry) {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  DetachEntryLocked(entry);
}

std::vector<std::string> ListEntries(const std::string& root) {
  std::vector<std::string> entries;
  if (DIR* dir = ::opendir(root.c_str())) {
    while (dirent* e = ::readdir(dir)) entries.emplace_back(e->d_name);
    ::closedir(dir);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

int OpenUeventSocket() {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  sockaddr_nl addr{};
  addr.nl_family = AF_NETLINK;
  addr.nl_groups = 1;  // the kernel's own events (udev rebroadcasts on group 2)
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void SysfsHandleUevent(const std::string& root, const char* data, size_t size) {
  std::string action, devpath, subsystem, devtype;
  size_t pos = 0;
  while (pos < size) {
    const char* field = data + pos;
    size_t len = strnlen(field, size - pos);
    std::string text(field, len);
    pos += len + 1;
    auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    std::string key = text.substr(0, eq), value = text.substr(eq + 1);
    if (key == "ACTION")
      action = value;
    else if (key == "DEVPATH")
      devpath = value;
    else if (key == "SUBSYSTEM")
      subsystem = value;
    else if (key == "DEVTYPE")
      devtype = value;
  }
  if (subsystem != "usb" || devtype != "usb_device" || devpath.empty()) return;
  std::string entry = devpath.substr(devpath.rfind('/') + 1);
  if (entry.empty()) return;
  if (action == "add")
    AttachEntry(root, entry);
  else if (action == "remove")
    DetachEntry(entry);
}

namespace {

void FollowUevents(int fd, std::string root) {
  std::vector<char> buf(16384);
  for (;;) {
    sockaddr_nl sender{};
    iovec iov{buf.data(), buf.size()};
    msghdr msg{};
    msg.msg_name = &sender;
    msg.msg_namelen = sizeof sender;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = ::recvmsg(fd, &msg, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The kernel dropped events: what the bus holds now is read again.
      if (errno == ENOBUFS) {
        SysfsRelist(root);
        continue;
      }
      return;
    }
    // Only the kernel's own messages (sender port 0) are believed; truncated ones are dropped.
    if (sender.nl_pid != 0 || (msg.msg_flags & MSG_TRUNC) != 0) continue;
    SysfsHandleUevent(root, buf.data(), static_cast<size_t>(n));
  }
}

}  // namespace

bool SysfsAvailable(const std::string& root) {
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) return false;
  ::closedir(dir);
  return true;
}

std::optional<DeviceInfo> SysfsReadDevice(const std::string& root, const std::string& entry) {
  // Devices are named "BUS-PORT[.PORT...]"; interfaces carry a ':' and root hubs are "usbN",
  // the host controllers themselves rather than devices on the bus.
  if (entry.empty() || entry[0] == '.' || entry.find(':') != std::string::npos ||
      entry.compare(0, 3, "usb") == 0 || entry.find('/') != std::string::npos)
    return std::nullopt;
  std::string dir = root + "/" + entry;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;

  DeviceInfo info;
  info.product = ReadText(dir, "product");
  info.vendor = ReadText(dir, "manufacturer");
  info.serial = ReadText(dir, "serial");
  info.vid = ReadId(dir, "idVendor");
  info.pid = ReadId(dir, "idProduct");
  // The registry name is the product string, as the device reports it; else the entry name.
  info.name = info.product.value_or(entry);
  return info;
}

void SysfsStart(const std::string& root, bool followUevents) {
  // Listen before listing, so a device that arrives meanwhile is not missed; one that is
  // both listed and announced is attached once.
  int fd = followUevents ? OpenUeventSocket() : -1;

  for (const std::string& entry : ListEntries(root)) AttachEntry(root, entry);

  if (fd >= 0) std::thread(FollowUevents, fd, root).detach();
}

void SysfsRelist(const std::string& root) {
  std::vector<std::string> entries = ListEntries(root);
  std::vector<std::string> gone;
  {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    for (const auto& [entry, known] : *g_known) {
      if (!std::binary_search(entries.begin(), entries.end(), entry) ||
          !SysfsReadDevice(root, entry))
        gone.push_back(entry);
    }
  }
  for (const std::string& entry : gone) DetachEntry(entry);
  for (const std::string& entry : entries) AttachEntry(root, entry);
}

}  // namespace qxp::usb_internal
