// Queues on Linux: a serial queue is one worker thread of its own; the global queue is a
// pool of worker threads that starts with two and adds one whenever work waits and no worker
// is idle (up to a cap), so tasks that wait for each other still make progress.
#include "qxp/dispatch.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace qxp {
namespace {

thread_local SerialQueue* tCurrentSerialQueue = nullptr;
thread_local bool tOnGlobalQueue = false;

}  // namespace

// Shared by the queue object and its worker, so a queue destroyed by one of its own tasks
// leaves the worker with valid state to finish on.
struct SerialState {
  std::mutex mu;
  std::condition_variable wake;  // the worker waits for work or the end
  std::condition_variable done;  // Drain waits for progress
  std::deque<std::function<void()>> tasks;
  uint64_t queued = 0;
  uint64_t finished = 0;
  bool ending = false;
  SerialQueue* owner = nullptr;
  std::string label;
};

struct SerialQueue::Impl {
  std::shared_ptr<SerialState> state;
  std::thread worker;
};

namespace {

void SerialWorker(std::shared_ptr<SerialState> s) {
  std::unique_lock<std::mutex> lock(s->mu);
  for (;;) {
    s->wake.wait(lock, [&] { return s->ending || !s->tasks.empty(); });
    if (s->tasks.empty()) return;  // ending, and everything queued has run
    std::function<void()> task = std::move(s->tasks.front());
    s->tasks.pop_front();
    tCurrentSerialQueue = s->owner;
    lock.unlock();
    task();
    task = nullptr;  // release what the task held before reporting it done
    lock.lock();
    tCurrentSerialQueue = nullptr;
    ++s->finished;
    s->done.notify_all();
  }
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : impl_(new Impl) {
  impl_->state = std::make_shared<SerialState>();
  impl_->state->label = std::move(label);
  impl_->state->owner = this;
  impl_->worker = std::thread(SerialWorker, impl_->state);
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard<std::mutex> lock(impl_->state->mu);
    impl_->state->ending = true;
    impl_->state->owner = nullptr;
  }
  impl_->state->wake.notify_all();
  if (impl_->worker.get_id() == std::this_thread::get_id()) {
    tCurrentSerialQueue = nullptr;
    impl_->worker.detach();  // destroyed by its own task: the worker finishes on its own
  } else {
    impl_->worker.join();
  }
}

void SerialQueue::Async(std::function<void()> task) {
  SerialState& s = *impl_->state;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.tasks.push_back(std::move(task));
    ++s.queued;
  }
  s.wake.notify_one();
}

void SerialQueue::Drain() {
  if (IsCurrent()) return;
  SerialState& s = *impl_->state;
  std::unique_lock<std::mutex> lock(s.mu);
  uint64_t target = s.queued;
  s.done.wait(lock, [&] { return s.finished >= target; });
}

const std::string& SerialQueue::Label() const { return impl_->state->label; }

bool SerialQueue::IsCurrent() const { return tCurrentSerialQueue == this; }

SerialQueue* SerialQueue::Current() { return tCurrentSerialQueue; }

namespace {

class GlobalPool {
 public:
  static GlobalPool& Instance() {
    static GlobalPool* pool = new GlobalPool;  // never destroyed; its threads run to the end
    return *pool;
  }

  void Async(std::function<void()> task) {
    size_t spawn = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      uint64_t seq = nextSeq_++;
      tasks_.emplace_back(seq, std::move(task));
      pending_.insert(seq);
      // A new thread counts as idle from its creation, so a burst of tasks does not start
      // more threads than it needs.
      while (threads_ < kMinThreads || (idle_ < tasks_.size() && threads_ < kMaxThreads)) {
        ++threads_;
        ++idle_;
        ++spawn;
      }
    }
    for (; spawn > 0; --spawn) {
      try {
        std::thread([this] { Work(); }).detach();
      } catch (const std::system_error&) {
        // No thread now; the workers that exist (or the next Async) take the task.
        std::lock_guard<std::mutex> lock(mu_);
        threads_ -= spawn;
        idle_ -= spawn;
        break;
      }
    }
    wake_.notify_one();
  }

  void Drain() {
    if (tOnGlobalQueue) return;  // a task would wait for itself
    std::unique_lock<std::mutex> lock(mu_);
    uint64_t target = nextSeq_;
    done_.wait(lock, [&] { return pending_.empty() || *pending_.begin() >= target; });
  }

 private:
  static constexpr size_t kMinThreads = 2;
  static constexpr size_t kMaxThreads = 64;

  void Work() {
    tOnGlobalQueue = true;
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      wake_.wait(lock, [&] { return !tasks_.empty(); });
      --idle_;
      uint64_t seq = tasks_.front().first;
      std::function<void()> task = std::move(tasks_.front().second);
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // release what the task held before reporting it done
      lock.lock();
      ++idle_;
      pending_.erase(seq);
      done_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::pair<uint64_t, std::function<void()>>> tasks_;
  std::set<uint64_t> pending_;  // queued or running
  uint64_t nextSeq_ = 0;
  size_t threads_ = 0;
  size_t idle_ = 0;
};

}  // namespace

void GlobalQueueAsync(std::function<void()> task) { GlobalPool::Instance().Async(std::move(task)); }

void GlobalQueueDrain() { GlobalPool::Instance().Drain(); }

}  // namespace qxp
