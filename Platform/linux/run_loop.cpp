// Run loops on Linux: a queue of work and a set of fd sources per loop, woken through an
// eventfd. A loop runs only on its own thread, inside Run, RunFor or RunPending.
#include "qxp/run_loop.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace qxp {
namespace {

thread_local std::shared_ptr<RunLoop> tCurrentLoop;

std::mutex& MainLoopMutex() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}

// Never destroyed: work may be posted to the main loop while the process exits.
std::shared_ptr<RunLoop>& MainLoopSlot() {
  static std::shared_ptr<RunLoop>* slot = new std::shared_ptr<RunLoop>;
  return *slot;
}

bool OnMainThread() { return gettid() == getpid(); }

// Signals the waiter of PerformAndWait when the work has run, or when it is dropped unrun
// with its loop, so that the waiter never waits for work that can no longer run.
struct Completion {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  void Signal() {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
    cv.notify_all();
  }
};

class CompletionGuard {
 public:
  explicit CompletionGuard(std::shared_ptr<Completion> completion)
      : completion_(std::move(completion)) {}
  ~CompletionGuard() { completion_->Signal(); }
  CompletionGuard(const CompletionGuard&) = delete;
  CompletionGuard& operator=(const CompletionGuard&) = delete;

 private:
  std::shared_ptr<Completion> completion_;
};

}  // namespace

struct RunLoop::Impl {
  struct Source {
    int fd;
    std::shared_ptr<std::function<void()>> onReadable;
  };

  std::mutex mu;
  std::deque<std::function<void()>> work;
  std::map<int, Source> sources;
  int nextSourceId = 1;
  bool stopRequested = false;
  bool isMain = false;
  int wakeFd = -1;

  void Wake() {
    uint64_t one = 1;
    while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  void ClearWake() {
    uint64_t value = 0;
    while (read(wakeFd, &value, sizeof value) < 0 && errno == EINTR) {
    }
  }

  bool TakeStop() {
    std::lock_guard<std::mutex> lock(mu);
    bool stop = stopRequested;
    stopRequested = false;
    return stop;
  }

  std::function<void()> PopWork() {
    std::lock_guard<std::mutex> lock(mu);
    if (work.empty()) return nullptr;
    std::function<void()> item = std::move(work.front());
    work.pop_front();
    return item;
  }

  // Polls the wake fd (when asked) and the sources; then calls the readable sources, each
  // looked up again so that one removed by an earlier callback is not called. Returns how
  // many callbacks ran; stops early when `stopAfterEach` and a stop was requested.
  size_t PollOnce(int timeoutMs, bool withWake, bool stopAfterEach, bool* stopped) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    if (withWake) fds.push_back({wakeFd, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(mu);
      for (const auto& [id, source] : sources) {
        fds.push_back({source.fd, POLLIN, 0});
        ids.push_back(id);
      }
    }
    if (fds.empty()) return 0;
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready <= 0) return 0;  // time-out, or EINTR: the caller loops
    size_t first = withWake ? 1 : 0;
    if (withWake && fds[0].revents != 0) ClearWake();
    size_t ran = 0;
    for (size_t i = first; i < fds.size(); ++i) {
      short revents = fds[i].revents;
      if (revents == 0) continue;
      int id = ids[i - first];
      std::shared_ptr<std::function<void()>> callback;
      {
        std::lock_guard<std::mutex> lock(mu);
        auto it = sources.find(id);
        if (it == sources.end()) continue;
        if (revents & POLLNVAL) {
          sources.erase(it);  // closed without being removed: drop it rather than spin
          continue;
        }
        callback = it->second.onReadable;
      }
      (*callback)();
      ++ran;
      if (stopAfterEach && TakeStop()) {
        *stopped = true;
        return ran;
      }
    }
    return ran;
  }

  // Runs until a stop, or until `deadline` passes; true when stopped.
  bool RunUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
      if (TakeStop()) return true;
      while (std::function<void()> item = PopWork()) {
        item();
        item = nullptr;
        if (TakeStop()) return true;
      }
      int timeoutMs = -1;
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        timeoutMs = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
      }
      bool stopped = false;
      PollOnce(timeoutMs, true, true, &stopped);
      if (stopped) return true;
    }
  }
};

RunLoop::RunLoop() : impl_(new Impl) { impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

RunLoop::~RunLoop() {
  if (impl_->wakeFd >= 0) close(impl_->wakeFd);
}

std::shared_ptr<RunLoop> RunLoop::Current() {
  if (!tCurrentLoop) {
    if (OnMainThread()) {
      tCurrentLoop = Main();
    } else {
      tCurrentLoop = std::shared_ptr<RunLoop>(new RunLoop);
    }
  }
  return tCurrentLoop;
}

std::shared_ptr<RunLoop> RunLoop::Main() {
  std::lock_guard<std::mutex> lock(MainLoopMutex());
  std::shared_ptr<RunLoop>& slot = MainLoopSlot();
  if (!slot) {
    slot = std::shared_ptr<RunLoop>(new RunLoop);
    slot->impl_->isMain = true;
  }
  return slot;
}

bool RunLoop::IsCurrent() const {
  if (impl_->isMain) return OnMainThread();
  return tCurrentLoop.get() == this;
}

void RunLoop::Run() {
  if (!IsCurrent()) return;
  impl_->RunUntil(std::nullopt);
}

bool RunLoop::RunFor(std::chrono::milliseconds timeout) {
  if (!IsCurrent()) return false;
  return impl_->RunUntil(std::chrono::steady_clock::now() + timeout);
}

void RunLoop::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopRequested = true;
  }
  impl_->Wake();
}

void RunLoop::Perform(std::function<void()> work) {
  if (!work) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->work.push_back(std::move(work));
  }
  impl_->Wake();
}

void RunLoop::PerformAndWait(std::function<void()> work) {
  if (!work) return;
  if (IsCurrent()) {
    work();
    return;
  }
  auto completion = std::make_shared<Completion>();
  auto guard = std::make_shared<CompletionGuard>(completion);
  Perform([work = std::move(work), guard]() mutable {
    work();
    work = nullptr;
  });
  guard.reset();  // the queued work now holds the only reference
  std::unique_lock<std::mutex> lock(completion->mu);
  completion->cv.wait(lock, [&] { return completion->done; });
}

size_t RunLoop::RunPending() {
  if (!IsCurrent()) return 0;
  size_t count;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    count = impl_->work.size();
  }
  size_t ran = 0;
  for (; ran < count; ++ran) {
    std::function<void()> item = impl_->PopWork();
    if (!item) break;
    item();
  }
  bool stopped = false;
  ran += impl_->PollOnce(0, false, false, &stopped);
  return ran;
}

int RunLoop::AddFdSource(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable) return -1;
  int id;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    id = impl_->nextSourceId++;
    impl_->sources[id] =
        Impl::Source{fd, std::make_shared<std::function<void()>>(std::move(onReadable))};
  }
  impl_->Wake();  // a loop blocked in poll picks the new source up
  return id;
}

void RunLoop::RemoveFdSource(int id) {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->sources.erase(id);
  }
  impl_->Wake();
}

}  // namespace qxp
