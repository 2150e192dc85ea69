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
  // running on this loop). Only the loop's own thread may run it; on another thread it
  // returns at once (RunFor returns false, RunPending 0). Work may run the loop again
  // (nested); a Stop() ends the innermost Run.
  void Run();
  // As Run(), but gives up after `timeout`; returns true when stopped, false on time-out.
  bool RunFor(std::chrono::milliseconds timeout);
  // Makes the current or next Run() return after the work it is running. Any thread.
  void Stop();

  // Queues `work` to run on this loop's thread. Any thread.
  void Perform(std::function<void()> work);
  // Runs `work` on this loop and waits for it; runs it inline when called on the loop's
  // own thread (so it cannot deadlock itself). From another thread it waits until the
  // owner runs the loop.
  void PerformAndWait(std::function<void()> work);
  // Runs the work queued so far without waiting for more, then calls each fd source that is
  // readable now; returns how many work items and source calls ran. Work queued meanwhile
  // waits for the next pump. Tests pump the loop with it. Only the loop's own thread.
  size_t RunPending();

  // Calls `onReadable` on this loop whenever `fd` is readable (or hung up): level-triggered,
  // so the callback reads what is there or removes the source. Returns a source id for
  // RemoveFdSource (-1 for a negative fd or an empty callback). Any thread. The caller keeps
  // `fd` open until it removes the source; a source whose fd was closed is dropped.
  int AddFdSource(int fd, std::function<void()> onReadable);
  // Removes the source; its callback is not called after this returns on the loop's own
  // thread (from another thread, a call already under way may finish). Any thread.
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
