// Files and folders as the library reads, lists and removes them, and the file-system calls
// that POSIX lacks. Every path is taken exactly as given (nothing is normalised). Every
// function keeps no state and may be called from any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qxp {

// Renames `from` to `to` only when nothing stands at `to`, atomically: an entry that appears
// at `to` meanwhile is never replaced. True on success; false with errno set otherwise
// (EEXIST when something stands at `to`, EXDEV across volumes, as rename gives).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Opens the regular file at `path` for reading without waiting: a FIFO in its place is not
// waited for (as a plain open would wait for a writer) but refused, as a device or a folder
// is, since none of them reads like a file. The descriptor (blocking reads, closed on exec),
// which the caller closes, and *size (when given) the file's size at the opening; -1 with
// errno set when it cannot be opened (as open sets it) or is no regular file (EINVAL).
int OpenRegularFile(const std::string& path, uint64_t* size = nullptr);

// Reads from `fd` until `length` bytes came or the file ended, reading again after a read
// that a signal interrupted. The count read (less than `length` only at the end of the
// file); -1 with errno set on a read error.
ssize_t ReadFully(int fd, void* buffer, size_t length);

// The bytes of a whole file: one block from malloc of size() + 1 bytes, the last of them a
// zero byte that size() does not count, so that a text file reads as a zero-terminated text.
class FileBytes {
 public:
  FileBytes(char* block, size_t size) : block_(block), size_(size) {}
  FileBytes(FileBytes&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), size_(other.size_) {}
  FileBytes& operator=(FileBytes&& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
    return *this;
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() { std::free(block_); }

  const char* data() const { return block_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Hands the block over; the caller releases it with free.
  char* release() { return std::exchange(block_, nullptr); }

 private:
  char* block_;
  size_t size_;
};

// Why ReadRegularFile gave nothing.
enum class ReadFailure {
  kCannotOpen,  // missing, not permitted, ...
  kNotRegular,  // a folder, a FIFO, a device, a socket
  kTooLarge,    // more than maxSize bytes
  kNoMemory,
  kReadError,
};

// Reads the whole regular file at `path` (opened with OpenRegularFile) up to its end, also
// when it grew after the opening; an empty file gives empty bytes. nullopt, with *failure
// (when given) saying why, when it cannot be opened, is no regular file, holds more than
// `maxSize` bytes, memory runs out or a read fails. Memory is bounded by the bytes read.
std::optional<FileBytes> ReadRegularFile(const std::string& path, size_t maxSize = SIZE_MAX,
                                         ReadFailure* failure = nullptr);

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  // A folder itself, not a link to one: the type the listing reports, or, where the file
  // system reports none, the type lstat gives (false when lstat fails).
  bool isFolder = false;
};

enum class FolderOrder {
  kAsListed,  // the order in which the system lists the entries
  kByName,    // ascending byte order of the names
};

// How far a listing came.
enum class FolderListing {
  kNotOpened,  // missing, no folder, not permitted
  kBrokeOff,   // a read error ended it; the entries read before it were appended
  kComplete,
};

// Appends the entries of the folder at `path` (a link to a folder lists that folder) to
// `entries`, "." and ".." left out, in `order`.
FolderListing ListFolder(const std::string& path, std::vector<FolderEntry>& entries,
                         FolderOrder order = FolderOrder::kAsListed);

// The same for the folder open at `folderFd`, listed from its first entry whatever was read
// of it before; the descriptor stays open and the caller's.
FolderListing ListFolderAt(int folderFd, std::vector<FolderEntry>& entries,
                           FolderOrder order = FolderOrder::kAsListed);

// Removes the entry at `path` and, when it is a folder, everything below it, deepest first,
// going on past entries that cannot be removed. Links are removed themselves, never
// followed, and each folder is entered through its parent's descriptor, so a folder swapped
// for a link meanwhile is not walked into. Trees of any depth, with little stack and a few
// dozen descriptors at the most; a walk that finds a folder above it moved away meanwhile
// stops there. True when nothing is left at `path` (lstat finds nothing there).
bool RemoveTree(const std::string& path);

}  // namespace qxp
