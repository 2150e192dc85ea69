// Byte streams (CFReadStream / NSOutputStream on the original platform): a read stream paired
// with a service socket, which can report its events on a run loop, and write streams into
// memory or a file, which the device services copy data into.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qxp {

class RunLoop;

enum class StreamStatus { kNotOpen, kOpening, kOpen, kReading, kWriting, kAtEnd, kClosed, kError };

// Stream events, as bits of a client's event mask.
enum StreamEvent : uint32_t {
  kStreamEventNone = 0,
  kStreamEventOpenCompleted = 1,
  kStreamEventHasBytesAvailable = 2,
  kStreamEventCanAcceptBytes = 4,
  kStreamEventErrorOccurred = 8,
  kStreamEventEndEncountered = 16,
};

class ReadStream {
 public:
  using ClientCallback = void (*)(ReadStream* stream, StreamEvent event, void* context);

  virtual ~ReadStream() = default;
  // Opens the stream; true when it is open. A stream opens once: after a close it stays closed.
  virtual bool open() = 0;
  // Reads up to `length` bytes, blocking until some arrive: the count, 0 at the end of the
  // stream (status kAtEnd), -1 on failure (status kError, errorDescription set) or when the
  // stream is not open.
  virtual ssize_t read(uint8_t* buffer, size_t length) = 0;
  // Closes the stream; no client call follows. Idempotent.
  virtual void close() = 0;
  virtual StreamStatus status() const = 0;
  // The text of the failure that put the stream into kError; empty otherwise.
  virtual std::string errorDescription() const = 0;

  // Reports the events of `events` to `callback` (with `context`) on the run loop the stream
  // is scheduled on; a null callback removes the client. False when the stream cannot have a
  // client. The stream holds no reference to the context.
  virtual bool setClient(uint32_t events, ClientCallback callback, void* context) = 0;
  // Schedules the stream on a run loop (one at a time), or takes it off again. Unscheduling
  // (or closing, or destroying the stream) from another thread waits for a client call under
  // way; once it returns no client call runs. A bytes-available client reads what is there:
  // the event comes again while unread bytes wait. Any thread.
  virtual void scheduleInRunLoop(const std::shared_ptr<RunLoop>& loop) = 0;
  virtual void unscheduleFromRunLoop(const std::shared_ptr<RunLoop>& loop) = 0;
};

class WriteStream {
 public:
  virtual ~WriteStream() = default;
  // Opens the stream; true when it is open.
  virtual bool open() = 0;
  // Writes up to `length` bytes: the count written, -1 on failure or when not open.
  virtual ssize_t write(const uint8_t* bytes, size_t length) = 0;
  // Closes the stream (a file is closed). Idempotent.
  virtual void close() = 0;
  virtual StreamStatus status() const = 0;
  virtual std::string errorDescription() const = 0;
};

// A read stream paired with a service socket, read side only. Reads go through MDSocketRecv
// (qxp/mobile_device.h). Closing or destroying the stream leaves the socket open: it stays
// its service's, which closes it. Null for a socket below 1.
std::unique_ptr<ReadStream> CreateSocketReadStream(int32_t socket);

// A write stream that keeps what is written in memory.
class MemoryWriteStream : public WriteStream {
 public:
  // Everything written so far.
  virtual std::string data() const = 0;
};
std::unique_ptr<MemoryWriteStream> CreateMemoryWriteStream();

// A write stream into the file at `path`, created when missing, emptied unless `append`.
// Opening fails (false, kError) when the file cannot be opened for writing.
std::unique_ptr<WriteStream> CreateFileWriteStream(const std::string& path, bool append);

}  // namespace qxp
