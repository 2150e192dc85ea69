// Queues of work (libdispatch on the original platform): serial queues with a label, and one
// global concurrent queue of default priority.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qxp {

// Runs tasks one at a time, in submission order, on one worker thread of its own.
// The destructor runs what is still queued, then joins the worker (when a task of the queue
// destroys it, the worker finishes the queue on its own).
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Queues `task`; returns at once. Any thread.
  void Async(std::function<void()> task);
  // Waits until every task queued before the call has run (tests use it; never call it
  // from the queue's own thread, which would wait for itself: it returns at once there).
  void Drain();
  const std::string& Label() const;
  // True when called from a task of this queue.
  bool IsCurrent() const;
  // The queue whose task runs on the calling thread, or null.
  static SerialQueue* Current();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Queues `task` on the global queue (at least two worker threads, created on first use and
// kept until the process ends; another is added when a task waits and no worker is idle,
// so tasks that block each other still progress); returns at once. Tasks run
// concurrently, in no set order.
void GlobalQueueAsync(std::function<void()> task);

// Waits until every task queued on the global queue before the call has finished. Called
// from a task of the global queue it returns at once (it would wait for itself).
void GlobalQueueDrain();

}  // namespace qxp
