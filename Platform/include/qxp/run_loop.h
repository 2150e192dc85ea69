// Per-thread run loops (CFRunLoop on the original platform): callbacks that the platform
// delivers "on the run loop of the thread that subscribed" are queued on that thread's loop
// and run only while that thread runs it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qxp {

class RunLoop {
 public:
  // The calling thread's loop, made on first use. Posting to a loop whose thread has ended
  // is harmless: the work is dropped with the loop when the last reference goes.
  static std::shared_ptr<RunLoop> Current();
  // The loop of the process's main thread (the thread whose id is the process id); made on
  // first use by any thread.
  static std::shared_ptr<RunLoop> Main();

  // Runs queued work and fd sources until Stop() is called (from any thread, or from work
  // running on this loop). Only the loop's own thread may run it.
  void Run();
  // As Run(), but gives up after `timeout`; returns true when stopped, false on time-out.
  bool RunFor(std::chrono::milliseconds timeout);
  // Makes the current or next Run() return after the work it is running. Any thread.
  void Stop();

  // Queues `work` to run on this loop's thread. Any thread.
  void Perform(std::function<void()> work);
  // Runs `work` on this loop and waits for it; runs it inline when called on the loop's
  // own thread (so it cannot deadlock itself).
  void PerformAndWait(std::function<void()> work);
  // Runs the work queued so far without waiting for more; returns how many ran. Tests pump
  // the loop with it. Only the loop's own thread.
  size_t RunPending();

  // Calls `onReadable` on this loop whenever `fd` is readable (or hung up). Returns a source
  // id for RemoveFdSource. The caller keeps `fd` open until it removes the source.
  int AddFdSource(int fd, std::function<void()> onReadable);
  void RemoveFdSource(int id);

  bool IsCurrent() const;

  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

 private:
  RunLoop();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qxp
