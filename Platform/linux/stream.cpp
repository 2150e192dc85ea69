// Byte streams (qxp/stream.h): the read stream over a service socket, scheduled on a run loop
// through an fd source, and the memory and file write streams.
#include "qxp/stream.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "qxp/mobile_device.h"
#include "qxp/run_loop.h"

namespace qxp {
namespace {

bool IsOpen(StreamStatus s) {
  return s == StreamStatus::kOpen || s == StreamStatus::kReading || s == StreamStatus::kWriting;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Shared between the stream and the fd source, so that a source call already under way on
// the loop's thread never reaches a freed stream. The lock is held around each client call,
// which makes unscheduling from another thread wait for that call to end; it is recursive
// because the client reads (and may unschedule) from inside its call.
struct SocketStreamState {
  std::recursive_mutex mu;
  int32_t socket = 0;
  StreamStatus status = StreamStatus::kNotOpen;
  std::string error;
  uint32_t events = 0;
  ReadStream::ClientCallback callback = nullptr;
  void* context = nullptr;
  ReadStream* stream = nullptr;
  std::shared_ptr<RunLoop> loop;
  int source = -1;
  bool openReported = false;

  bool Wants(StreamEvent e) const { return callback != nullptr && (events & e) != 0; }

  // Under mu: calls the client for one event when it wants it and the stream is scheduled.
  void Report(StreamEvent e) {
    if (loop && Wants(e)) callback(stream, e, context);
  }

  void RemoveSource() {
    if (source >= 0 && loop) loop->RemoveFdSource(source);
    source = -1;
  }

  // Under mu: watches the socket while the stream is open, scheduled and has a client for
  // bytes; otherwise stops watching.
  void UpdateSource(const std::shared_ptr<SocketStreamState>& self) {
    bool want = loop && IsOpen(status) && Wants(kStreamEventHasBytesAvailable);
    if (!want) {
      RemoveSource();
      return;
    }
    if (source >= 0) return;
    std::weak_ptr<SocketStreamState> weak = self;
    source = loop->AddFdSource(socket, [weak] {
      auto state = weak.lock();
      if (state) state->OnReadable(state);
    });
  }

  void PostOpenCompleted(const std::shared_ptr<SocketStreamState>& self) {
    if (openReported || !loop || !IsOpen(status)) return;
    openReported = true;
    std::weak_ptr<SocketStreamState> weak = self;
    auto target = loop;
    target->Perform([weak, target] {
      auto state = weak.lock();
      if (!state) return;
      std::lock_guard<std::recursive_mutex> lock(state->mu);
      if (state->loop == target && IsOpen(state->status)) state->Report(kStreamEventOpenCompleted);
    });
  }

  void OnReadable(const std::shared_ptr<SocketStreamState>& self) {
    std::lock_guard<std::recursive_mutex> lock(mu);
    if (!loop || source < 0 || !IsOpen(status)) return;
    Report(kStreamEventHasBytesAvailable);
    // The client's read found the end or a failure: stop watching and say so once.
    if (status == StreamStatus::kAtEnd) {
      RemoveSource();
      Report(kStreamEventEndEncountered);
    } else if (status == StreamStatus::kError) {
      RemoveSource();
      Report(kStreamEventErrorOccurred);
    }
  }
};

class SocketReadStream : public ReadStream {
 public:
  explicit SocketReadStream(int32_t socket) : state_(std::make_shared<SocketStreamState>()) {
    state_->socket = socket;
    state_->stream = this;
  }
  ~SocketReadStream() override {
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    state_->RemoveSource();
    state_->loop.reset();
    state_->callback = nullptr;
    state_->stream = nullptr;
  }

  bool open() override {
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    if (state_->status != StreamStatus::kNotOpen) return IsOpen(state_->status);
    state_->status = StreamStatus::kOpen;
    state_->PostOpenCompleted(state_);
    state_->UpdateSource(state_);
    return true;
  }

  ssize_t read(uint8_t* buffer, size_t length) override {
    int32_t socket;
    {
      std::lock_guard<std::recursive_mutex> lock(state_->mu);
      if (!IsOpen(state_->status) || buffer == nullptr) return -1;
      socket = state_->socket;
    }
    ssize_t n = MDSocketRecv(socket, buffer, length);
    int error = errno;
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    if (!IsOpen(state_->status)) return -1;  // closed meanwhile
    if (n == 0 && length > 0) state_->status = StreamStatus::kAtEnd;
    if (n < 0) {
      state_->status = StreamStatus::kError;
      state_->error = ErrnoText(error);
    }
    return n;
  }

  void close() override {
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    state_->RemoveSource();
    if (state_->status != StreamStatus::kError) state_->status = StreamStatus::kClosed;
    state_->callback = nullptr;
  }

  StreamStatus status() const override {
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    return state_->status;
  }

  std::string errorDescription() const override {
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    return state_->error;
  }

  bool setClient(uint32_t events, ClientCallback callback, void* context) override {
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    state_->events = callback ? events : 0;
    state_->callback = callback;
    state_->context = callback ? context : nullptr;
    state_->UpdateSource(state_);
    return true;
  }

  void scheduleInRunLoop(const std::shared_ptr<RunLoop>& loop) override {
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    if (!loop || state_->loop == loop) return;
    state_->RemoveSource();
    state_->loop = loop;
    state_->PostOpenCompleted(state_);
    state_->UpdateSource(state_);
  }

  void unscheduleFromRunLoop(const std::shared_ptr<RunLoop>& loop) override {
    std::lock_guard<std::recursive_mutex> lock(state_->mu);
    if (!loop || state_->loop != loop) return;
    state_->RemoveSource();
    state_->loop.reset();
  }

 private:
  std::shared_ptr<SocketStreamState> state_;
};

class MemoryStream : public MemoryWriteStream {
 public:
  bool open() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (status_ == StreamStatus::kNotOpen) status_ = StreamStatus::kOpen;
    return status_ == StreamStatus::kOpen;
  }
  ssize_t write(const uint8_t* bytes, size_t length) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (status_ != StreamStatus::kOpen || (bytes == nullptr && length > 0)) return -1;
    data_.append(reinterpret_cast<const char*>(bytes), length);
    return static_cast<ssize_t>(length);
  }
  void close() override {
    std::lock_guard<std::mutex> lock(mu_);
    status_ = StreamStatus::kClosed;
  }
  StreamStatus status() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return status_;
  }
  std::string errorDescription() const override { return ""; }
  std::string data() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return data_;
  }

 private:
  mutable std::mutex mu_;
  StreamStatus status_ = StreamStatus::kNotOpen;
  std::string data_;
};

class FileStream : public WriteStream {
 public:
  FileStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}
  ~FileStream() override { close(); }

  bool open() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (status_ != StreamStatus::kNotOpen) return status_ == StreamStatus::kOpen;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC);
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) {
      error_ = ErrnoText(errno);
      status_ = StreamStatus::kError;
      return false;
    }
    status_ = StreamStatus::kOpen;
    return true;
  }
  ssize_t write(const uint8_t* bytes, size_t length) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (status_ != StreamStatus::kOpen || (bytes == nullptr && length > 0)) return -1;
    ssize_t n;
    do {
      n = ::write(fd_, bytes, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      error_ = ErrnoText(errno);
      status_ = StreamStatus::kError;
    }
    return n;
  }
  void close() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (status_ != StreamStatus::kError) status_ = StreamStatus::kClosed;
  }
  StreamStatus status() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return status_;
  }
  std::string errorDescription() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }

 private:
  mutable std::mutex mu_;
  std::string path_;
  bool append_;
  int fd_ = -1;
  StreamStatus status_ = StreamStatus::kNotOpen;
  std::string error_;
};

}  // namespace

std::unique_ptr<ReadStream> CreateSocketReadStream(int32_t socket) {
  if (socket < 1) return nullptr;
  return std::make_unique<SocketReadStream>(socket);
}

std::unique_ptr<MemoryWriteStream> CreateMemoryWriteStream() {
  return std::make_unique<MemoryStream>();
}

std::unique_ptr<WriteStream> CreateFileWriteStream(const std::string& path, bool append) {
  return std::make_unique<FileStream>(path, append);
}

}  // namespace qxp
