// Runs code on a thread with a small stack, where a walk that recurses once per level of a
// deep tree runs out of stack.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace qxtest {

// Runs `work` on a new thread of `stackBytes` and waits for it; false when no such thread
// could be started (then `work` did not run).
inline bool RunOnSmallStack(size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* argument) -> void* {
                             (*static_cast<const std::function<void()>*>(argument))();
                             return nullptr;
                           },
                           const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace qxtest
