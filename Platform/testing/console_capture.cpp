// Test control: console-log capture.
#include "qxp_testing/console_capture.h"

#include <mutex>

#include "../linux/hooks.h"

namespace qxp::testing {
namespace {

// Collects console lines in one process-wide store that is never destroyed. Constructing a
// ConsoleCapture empties the store and installs a sink that appends to it under the mutex;
// destroying it removes the sink but leaves the lines.
struct Captured {
  std::mutex mu;
  std::vector<std::string> lines;
};

Captured& Store() {
  static Captured* store = new Captured;
  return *store;
}

}  // namespace

ConsoleCapture::ConsoleCapture() {
  Clear();
  internal::SetConsoleSink([](const std::string& line) {
    Captured& store = Store();
    std::lock_guard<std::mutex> lock(store.mu);
    store.lines.push_back(line);
  });
}

ConsoleCapture::~ConsoleCapture() { internal::SetConsoleSink(nullptr); }

std::vector<std::string> ConsoleCapture::Lines() const {
  Captured& store = Store();
  std::lock_guard<std::mutex> lock(store.mu);
  return store.lines;
}

// Affects the store shared by all captures, not just this object's view.
void ConsoleCapture::Clear() {
  Captured& store = Store();
  std::lock_guard<std::mutex> lock(store.mu);
  store.lines.clear();
}

}  // namespace qxp::testing
