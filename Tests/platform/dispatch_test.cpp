#include "qxp/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sync_helpers.h"

namespace {

using qxp_test::Event;

TEST(SerialQueue, RunsInOrderOnOneThreadWithItsLabel) {
  qxp::SerialQueue queue("androidQueue");
  EXPECT_EQ(queue.Label(), "androidQueue");
  EXPECT_FALSE(queue.IsCurrent());
  EXPECT_EQ(qxp::SerialQueue::Current(), nullptr);

  std::vector<int> order;  // touched only by the queue's tasks until Drain returns
  std::vector<std::thread::id> threads;
  std::atomic<bool> sawSelf{true};
  for (int i = 0; i < 200; ++i) {
    queue.Async([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      if (!queue.IsCurrent() || qxp::SerialQueue::Current() != &queue) sawSelf = false;
    });
  }
  queue.Drain();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  for (auto id : threads) EXPECT_EQ(id, threads[0]);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_TRUE(sawSelf);
}

TEST(SerialQueue, DrainWaitsForARunningTaskAndReturnsAtOnceInsideOne) {
  qxp::SerialQueue queue("q");
  Event started, release;
  std::atomic<bool> finished{false};
  queue.Async([&] {
    started.Set();
    ASSERT_TRUE(release.Wait());
    queue.Drain();  // from its own task: must not wait for itself
    finished = true;
  });
  ASSERT_TRUE(started.Wait());
  std::thread releaser([&] { release.Set(); });
  queue.Drain();
  EXPECT_TRUE(finished);
  releaser.join();
}

TEST(SerialQueue, DestructorRunsWhatIsQueued) {
  std::atomic<int> ran{0};
  {
    qxp::SerialQueue queue("q");
    for (int i = 0; i < 100; ++i) queue.Async([&] { ++ran; });
  }
  EXPECT_EQ(ran, 100);
}

TEST(SerialQueue, QueueDestroyedByItsOwnTaskFinishesWhatIsQueued) {
  auto* queue = new qxp::SerialQueue("self-ending");
  Event gate, last;
  bool currentCleared = false;
  queue->Async([&] { ASSERT_TRUE(gate.Wait()); });
  queue->Async([queue] { delete queue; });
  queue->Async([&] {
    currentCleared = qxp::SerialQueue::Current() == nullptr;
    last.Set();
  });
  gate.Set();
  ASSERT_TRUE(last.Wait());
  EXPECT_TRUE(currentCleared);
}

TEST(SerialQueue, DistinctQueuesRunOnDistinctThreads) {
  qxp::SerialQueue a("a"), b("b");
  Event inA, inB;
  bool aSawB = false, bSawA = false;
  a.Async([&] {
    inA.Set();
    aSawB = inB.Wait();
  });
  b.Async([&] {
    inB.Set();
    bSawA = inA.Wait();
  });
  a.Drain();
  b.Drain();
  EXPECT_TRUE(aSawB);
  EXPECT_TRUE(bSawA);
}

TEST(GlobalQueue, RunsTasksConcurrently) {
  // Each task waits for the other to start: both complete only when they run at once.
  Event first, second;
  std::atomic<int> met{0};
  qxp::GlobalQueueAsync([&] {
    first.Set();
    if (second.Wait()) ++met;
  });
  qxp::GlobalQueueAsync([&] {
    second.Set();
    if (first.Wait()) ++met;
  });
  qxp::GlobalQueueDrain();
  EXPECT_EQ(met, 2);
}

TEST(GlobalQueue, ManyBlockedTasksDoNotStarveLaterOnes) {
  constexpr int kBlocked = 6;
  Event release;
  std::atomic<int> blockedDone{0};
  for (int i = 0; i < kBlocked; ++i) {
    qxp::GlobalQueueAsync([&] {
      if (release.Wait()) ++blockedDone;
    });
  }
  qxp::GlobalQueueAsync([&] { release.Set(); });
  qxp::GlobalQueueDrain();
  EXPECT_EQ(blockedDone, kBlocked);
}

TEST(GlobalQueue, DrainWaitsForEveryEarlierTask) {
  std::atomic<int> ran{0};
  for (int i = 0; i < 500; ++i) qxp::GlobalQueueAsync([&] { ++ran; });
  qxp::GlobalQueueDrain();
  EXPECT_EQ(ran, 500);
}

}  // namespace
