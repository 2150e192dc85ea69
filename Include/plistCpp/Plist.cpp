// Entry points of the property-list codec.
#include "plistCpp/Plist.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "plistCpp/PlistInternal.hpp"

namespace Plist {
namespace {

// Runs a read or a write; running out of memory ends in a Plist::Error like every other
// failure of the codec.
template <typename F>
auto guarded(F work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw Error("Plist: not enough memory");
  } catch (const std::length_error&) {
    throw Error("Plist: not enough memory");
  }
}

std::vector<char> encodeBinary(const PlistValue& value) {
  return guarded([&] {
    PlistHelperData data{};
    writePlistBinary(data, value);
    return std::move(data.objectBytes);
  });
}

std::vector<char> encodeXML(const PlistValue& value) {
  return guarded([&] {
    std::vector<char> out;
    detail::writeXMLText(out, value);
    return out;
  });
}

[[noreturn]] void throwFileError(const char* what, const std::string& path, int error) {
  throw Error(std::string("Plist: can't ") + what + " " + path + ": " + std::strerror(error));
}

bool writeAll(int fd, const std::vector<char>& bytes, int& error) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void writeInPlace(const std::string& target, const std::vector<char>& bytes) {
  const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) throwFileError("open", target, errno);
  int error = 0;
  if (!writeAll(fd, bytes, error)) {
    close(fd);
    throwFileError("write", target, error);
  }
  if (close(fd) != 0) throwFileError("close", target, errno);
}

// Replaces the file at path by bytes only once they are completely written: a temporary
// file in the same folder is written, flushed and renamed over the target.
void writeFile(const char* path, const std::vector<char>& bytes) {
  if (path == nullptr || *path == '\0') throw Error("Plist: no file path given");
  std::string target(path);
  // Write through a symbolic link to the file it names, as opening the path would.
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = realpath(path, nullptr);
    if (resolved) {
      target = resolved;
      std::free(resolved);
    }
  }
  // Something other than a regular file (a device, a pipe) is written in place.
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    writeInPlace(target, bytes);
    return;
  }
  static std::atomic<unsigned> sequence{0};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // A short name of fixed length beside the target, whatever the target's name's length.
    char name[40];
    std::snprintf(name, sizeof name, ".plist-%08x-%08x", static_cast<unsigned>(getpid()),
                  sequence++);
    const size_t slash = target.rfind('/');
    temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + name;
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) throwFileError("create", temporary, errno);
  }
  if (fd < 0) throwFileError("create", temporary, EEXIST);
  auto fail = [&](const char* what, int error) {
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
    throwFileError(what, target, error);
  };
  // Keep the permissions of a file that is replaced.
  if (stat(target.c_str(), &st) == 0 && fchmod(fd, st.st_mode & 07777) != 0)
    fail("set permissions of", errno);
  int error = 0;
  if (!writeAll(fd, bytes, error)) fail("write", error);
  if (fsync(fd) != 0) fail("write", errno);
  const int closed = close(fd);
  fd = -1;
  if (closed != 0) fail("close", errno);
  if (rename(temporary.c_str(), target.c_str()) != 0) fail("replace", errno);
}

// Whether a document type declaration holds an internal subset ('[' outside its quoted
// identifiers): its entity and attribute declarations are not taken.
bool hasInternalSubset(const char* doctype) {
  char quote = 0;
  for (const char* p = doctype; *p; ++p) {
    if (quote) {
      if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '[') {
      return true;
    }
  }
  return false;
}

PlistValue readXML(const char* bytes, int64_t length) {
  pugi::xml_document document;
  // Blank text is kept when it is an element's only child, so a string of blanks survives.
  // An element's first text is kept in the element itself instead of a node of its own:
  // half the nodes for a property list, whose leaves are elements holding one text.
  // References stay in the text, to be expanded strictly by the reader (the parser leaves
  // unknown entities and malformed references as literal text); the document type is kept
  // so that an internal subset can be refused.
  const unsigned flags = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype |
                         pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
  const pugi::xml_parse_result result =
      document.load_buffer(bytes, static_cast<size_t>(length), flags, pugi::encoding_auto);
  if (!result) throw Error(std::string("Plist: XML parsed with error ") + result.description());
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
    if (node.type() == pugi::node_doctype && hasInternalSubset(node.value()))
      throw Error("Plist: XML document type with an internal subset is not supported");
  // No plist element, or one without an element inside, gives a node with an empty name,
  // which parse refuses; so does text in front of the value (kept in the plist element).
  const pugi::xml_node plist = document.child("plist");
  if (*plist.value() != '\0') throw Error("Plist: XML unknown node type ");
  pugi::xml_node node = plist.first_child();
  return detail::parseDocument(node);
}

}  // namespace

void readPlist(const char* bytes, int64_t length, PlistValue& out) {
  if (bytes == nullptr || length <= 0) throw Error("Plist: Empty plist data");
  PlistValue value = guarded([&] {
    if (length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0)
      return detail::readBinary(bytes, length);
    return readXML(bytes, length);
  });
  out.swap(value);
}

void readPlist(std::istream& stream, PlistValue& out) {
  const std::istream::pos_type start = stream.tellg();
  if (start == std::istream::pos_type(-1)) throw Error("Can't read zero length data");
  stream.seekg(0, std::ios::end);
  const std::istream::pos_type end = stream.tellg();
  if (end == std::istream::pos_type(-1) || end <= start) throw Error("Can't read zero length data");
  const int64_t length = static_cast<int64_t>(end - start);
  stream.seekg(start);
  // Read in pieces: memory follows the bytes that really arrive, not the length claimed.
  const std::vector<char> buffer = guarded([&] {
    std::vector<char> bytes;
    const int64_t piece = 1 << 20;
    while (static_cast<int64_t>(bytes.size()) < length) {
      const int64_t want = std::min<int64_t>(piece, length - static_cast<int64_t>(bytes.size()));
      const size_t at = bytes.size();
      bytes.resize(at + static_cast<size_t>(want));
      stream.read(bytes.data() + at, want);
      if (stream.gcount() != want) throw Error("Plist: can't read the stream");
    }
    return bytes;
  });
  readPlist(buffer.data(), length, out);
}

void writePlistBinary(std::vector<char>& out, const PlistValue& value) {
  out = encodeBinary(value);
}

void writePlistBinary(std::ostream& stream, const PlistValue& value) {
  const std::vector<char> image = encodeBinary(value);
  stream.write(image.data(), static_cast<std::streamsize>(image.size()));
}

void writePlistBinary(const char* path, const PlistValue& value) {
  writeFile(path, encodeBinary(value));
}

void writePlistXML(std::vector<char>& out, const PlistValue& value) { out = encodeXML(value); }

void writePlistXML(std::ostream& stream, const PlistValue& value) {
  const std::vector<char> text = encodeXML(value);
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writePlistXML(const char* path, const PlistValue& value) { writeFile(path, encodeXML(value)); }

}  // namespace Plist
