// Internal to the platform layer: one replaceable function that a test may put in front of a
// facility. Product code never includes this header.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace qxp::internal {

// Holds at most one function. Get() hands out a reference that stays valid while the caller
// runs it outside the lock, even when Set() replaces the function meanwhile. Any thread.
template <typename Fn>
class HookSlot {
 public:
  // An empty function empties the slot.
  void Set(Fn fn) {
    std::shared_ptr<Fn> next;
    if (fn) next = std::make_shared<Fn>(std::move(fn));
    std::lock_guard<std::mutex> lock(mu_);
    fn_ = std::move(next);
  }
  std::shared_ptr<Fn> Get() {
    std::lock_guard<std::mutex> lock(mu_);
    return fn_;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<Fn> fn_;
};

}  // namespace qxp::internal
