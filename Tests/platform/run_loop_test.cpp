/*
 * Pins down how a run loop ties queued work and descriptor callbacks to the thread that owns it.
 * Perform queues work from its own or another thread; the owner then runs it through RunPending,
 * which returns how many items ran, or through RunFor, which returns true when stopped and false
 * when the time passed. The tests run on the main thread and take its loop from Current, so work
 * or a stop left behind by one could reach the next. That is why they pump the queue empty, use up
 * their stops and remove their descriptor sources before they end.
 */
#include "qxp/run_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "sync_helpers.h"

namespace {

using qxp_test::Event;
using std::chrono::milliseconds;

// Bounds the runs that are expected to be stopped, so a lost wake-up fails the test instead of
// hanging it.
constexpr milliseconds kGuardMs{20000};

TEST(RunLoop, CurrentIsPerThreadAndMainIsTheMainThreads) {
  // On Linux the thread id equals the process id on the main thread alone.
  ASSERT_EQ(gettid(), getpid()) << "tests run on the main thread";
  std::shared_ptr<qxp::RunLoop> mine = qxp::RunLoop::Current();
  EXPECT_EQ(mine, qxp::RunLoop::Current());
  EXPECT_EQ(mine, qxp::RunLoop::Main());
  EXPECT_TRUE(mine->IsCurrent());

  std::shared_ptr<qxp::RunLoop> other, mainSeenThere;
  bool otherIsCurrent = false, mainIsCurrentThere = true;
  std::thread t([&] {
    other = qxp::RunLoop::Current();
    mainSeenThere = qxp::RunLoop::Main();
    otherIsCurrent = other->IsCurrent();
    mainIsCurrentThere = mainSeenThere->IsCurrent();
  });
  // Joining orders the thread's writes before the reads below, so the plain variables need no
  // lock.
  t.join();
  EXPECT_NE(other, mine);
  EXPECT_EQ(mainSeenThere, mine);
  EXPECT_TRUE(otherIsCurrent);
  EXPECT_FALSE(mainIsCurrentThere);
  // IsCurrent answers for the calling thread: the same loop said true on its own thread and says
  // false here.
  EXPECT_FALSE(other->IsCurrent());
}

TEST(RunLoop, MainMadeByAnotherThreadIsTheOneTheMainThreadRuns) {
  std::shared_ptr<qxp::RunLoop> fromThread;
  std::thread t([&] {
    fromThread = qxp::RunLoop::Main();
    // This empty item is counted by RunPending below, which shows that the main thread pumps the
    // very queue the other thread filled.
    fromThread->Perform([] {});
  });
  t.join();
  EXPECT_TRUE(fromThread->IsCurrent());
  EXPECT_EQ(qxp::RunLoop::Current(), fromThread);
  EXPECT_EQ(fromThread->RunPending(), 1u);
}

TEST(RunLoop, PerformFromAnotherThreadRunsOnlyWhenTheOwnerPumps) {
  auto loop = qxp::RunLoop::Current();
  std::vector<int> ran;
  std::thread::id ranOn;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      // The index is captured by value because the work runs after the posting loop has ended.
      loop->Perform([&, i] {
        ran.push_back(i);
        ranOn = std::this_thread::get_id();
      });
    }
  });
  poster.join();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(loop->RunPending(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(loop->RunPending(), 0u);
}

TEST(RunLoop, RunPendingLeavesWorkQueuedMeanwhileForTheNextPump) {
  auto loop = qxp::RunLoop::Current();
  int second = 0;
  // The inner item is queued while the pump is under way. A pump that went on until the queue was
  // empty would return 2 here, and would never return for work that keeps posting itself.
  loop->Perform([&] { loop->Perform([&] { ++second; }); });
  EXPECT_EQ(loop->RunPending(), 1u);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(loop->RunPending(), 1u);
  EXPECT_EQ(second, 1);
}

TEST(RunLoop, StopFromAnotherThreadEndsRun) {
  auto loop = qxp::RunLoop::Current();
  Event running;
  // Signalling from queued work makes sure that Stop arrives while RunFor is running; a stop
  // before the run is another test's case.
  loop->Perform([&] { running.Set(); });
  std::thread stopper([&] {
    if (running.Wait()) loop->Stop();
  });
  EXPECT_TRUE(loop->RunFor(kGuardMs));
  stopper.join();
}

TEST(RunLoop, StopFromWorkEndsRunAfterThatWork) {
  auto loop = qxp::RunLoop::Current();
  int after = 0;
  loop->Perform([&] { loop->Stop(); });
  loop->Perform([&] { ++after; });
  EXPECT_TRUE(loop->RunFor(kGuardMs));
  EXPECT_EQ(after, 0);
  // The stop took effect between the two items, and the second one stayed queued instead of being
  // lost.
  EXPECT_EQ(loop->RunPending(), 1u);
  EXPECT_EQ(after, 1);
}

TEST(RunLoop, StopBeforeRunEndsTheNextRunAndRunForTimesOut) {
  auto loop = qxp::RunLoop::Current();
  loop->Stop();
  EXPECT_TRUE(loop->RunFor(kGuardMs));
  EXPECT_FALSE(loop->RunFor(milliseconds(1)));  // the stop was used up
}

TEST(RunLoop, RunFromAnotherThreadDoesNothing) {
  auto loop = qxp::RunLoop::Current();
  int ran = 0;
  loop->Perform([&] { ++ran; });
  // A start value that the pump cannot return here, so the 0 below must come from the call.
  size_t pumped = 99;
  std::thread t([&] { pumped = loop->RunPending(); });
  t.join();
  EXPECT_EQ(pumped, 0u);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(loop->RunPending(), 1u);
}

TEST(RunLoop, PerformAndWaitRunsInlineOnItsOwnThread) {
  auto loop = qxp::RunLoop::Current();
  bool ran = false;
  loop->PerformAndWait([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(loop->RunPending(), 0u);
}

TEST(RunLoop, PerformAndWaitFromAnotherThreadWaitsForTheOwner) {
  auto loop = qxp::RunLoop::Current();
  std::thread::id ranOn;
  bool sawResult = false;
  std::thread caller([&] {
    int value = 0;
    // The work writes to a variable on the caller's stack, which is valid because PerformAndWait
    // does not return before the work has run.
    loop->PerformAndWait([&] {
      value = 42;
      ranOn = std::this_thread::get_id();
    });
    sawResult = value == 42;
    loop->Stop();
  });
  EXPECT_TRUE(loop->RunFor(kGuardMs));
  caller.join();
  EXPECT_TRUE(sawResult);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoop, FdSourceFiresWhileReadableAndNotAfterRemoval) {
  auto loop = qxp::RunLoop::Current();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  int id = loop->AddFdSource(fds[0], [&] {
    char buf[16];
    ssize_t n = read(fds[0], buf, sizeof buf);
    // A pipe may deliver the text in pieces, so they are collected and the loop is stopped once
    // the whole word is there.
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (got == "ping") loop->Stop();
  });
  ASSERT_GE(id, 0);
  EXPECT_EQ(loop->RunPending(), 0u);  // nothing to read yet
  std::thread writer([&] { ASSERT_EQ(write(fds[1], "ping", 4), 4); });
  EXPECT_TRUE(loop->RunFor(kGuardMs));
  writer.join();
  EXPECT_EQ(got, "ping");

  loop->RemoveFdSource(id);
  // These bytes stay unread, so the descriptor is readable during the next pump and silence can
  // come only from the removal.
  ASSERT_EQ(write(fds[1], "more", 4), 4);
  EXPECT_EQ(loop->RunPending(), 0u);
  EXPECT_EQ(got, "ping");
  close(fds[0]);
  close(fds[1]);
}

TEST(RunLoop, HangUpCountsAsReadable) {
  auto loop = qxp::RunLoop::Current();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  int id = loop->AddFdSource(fds[0], [&] {
    ++calls;
    loop->Stop();
  });
  // With the one write end closed the read end reports a hang-up although no data was ever sent.
  close(fds[1]);
  EXPECT_TRUE(loop->RunFor(kGuardMs));
  EXPECT_EQ(calls, 1);
  loop->RemoveFdSource(id);
  close(fds[0]);
}

TEST(RunLoop, WorkPostedToALoopWhoseThreadEndedIsDroppedWithIt) {
  std::shared_ptr<qxp::RunLoop> loop;
  std::thread t([&] { loop = qxp::RunLoop::Current(); });
  t.join();
  auto token = std::make_shared<int>(0);
  loop->Perform([token] { ++*token; });
  // One reference is the local one, the other the copy inside the queued work. Dropping the loop
  // must destroy that work, which brings the count to 1, without running it, which leaves the
  // value at 0.
  EXPECT_EQ(token.use_count(), 2);
  loop.reset();
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(*token, 0);
}

}  // namespace
