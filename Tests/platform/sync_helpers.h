// Small synchronisation helpers for the platform tests: a one-shot event with a bounded
// wait used only as a failure guard.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qxp_test {

constexpr std::chrono::seconds kGuard{20};

class Event {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mu_);
    set_ = true;
    cv_.notify_all();
  }
  // True once Set() was called; false when the guard time passed first.
  bool Wait(std::chrono::milliseconds guard = kGuard) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, guard, [&] { return set_; });
  }
  bool IsSet() {
    std::lock_guard<std::mutex> lock(mu_);
    return set_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace qxp_test
