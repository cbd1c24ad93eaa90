// A page's work: dropped with the page without resuming, its timers going
// with it, failures kept apart from cancellations.
#include "kit/data/page_tasks.h"

#include <gtest/gtest.h>

#include "runtime/async.h"
#include "runtime/one_shot.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

using test::spinUntil;

// Counts how often it is destroyed: a frame destroyed while it waits
// destroys its locals.
struct Marker {
  // Points to a counter that the test owns, so the count survives the frame being destroyed.
  int* destroyed;
  ~Marker() { ++*destroyed; }
};

// What page work can wait on: a timer, a value delivered later, a timed
// race around a value.
struct WaitCase {
  const char* name;
  // Builds the awaitable that the page work suspends on, given the OneShot the test may set later.
  std::function<Task<void>(OneShot<int>)> wait;
};

class PageTasksWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(PageTasksWaitTest, ClosingThePageDestroysItsWaitingWorkWhichNeverResumes) {
  int destroyed = 0, resumed = 0, caught = 0;
  OneShot<int> later;
  {
    PageTasks tasks;
    // The work is built by calling a capture-free coroutine lambda. Its arguments, including the
    // counter pointers, live in the frame.
    tasks.run(
        [](std::function<Task<void>(OneShot<int>)> wait, OneShot<int> later, int* destroyed, int* resumed,
           int* caught) -> Task<void> {
          Marker marker{destroyed};
          // A cancellation thrown into the frame would be counted in caught and would still reach
          // ++resumed, so both must stay at 0.
          try {
            co_await wait(later);
          } catch (...) {
            ++*caught;
          }
          ++*resumed;
        }(GetParam().wait, later, &destroyed, &resumed, &caught),
        "test wait");
    // One task is running while it waits.
    EXPECT_EQ(tasks.running(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1) << "the frame goes with the page";
  // Whatever the wait was on comes now: nobody is there to resume.
  later.set(1);
  // 300 ms is longer than the 100 ms sleep and timeout, so any timer left behind would have fired
  // by now.
  test::spinFor(300);
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(caught, 0) << "not even a cancellation reaches page code";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PageTasksWaitTest,
    ::testing::Values(WaitCase{"sleep", [](OneShot<int>) -> Task<void> { co_await sleep(100); }},
                      WaitCase{"value", [](OneShot<int> v) -> Task<void> { co_await v; }},
                      WaitCase{"timed", [](OneShot<int> v) -> Task<void> {
                                 auto inner = [](OneShot<int> v) -> Task<int> { co_return co_await v; };
                                 // Races the inner wait on the OneShot against a 100 ms timeout.
                                 co_await withTimeout(100, inner(v));
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageTasksTest, WorkRunsToItsEndWhileThePageStaysAndCancelAllDropsOnlyEarlierWork) {
  PageTasks tasks;
  int done = 0, destroyed = 0;
  tasks.run(
      [](int* done) -> Task<void> {
        co_await sleep(10);
        ++*done;
      }(&done),
      "short");
  // Work that finishes on its own is removed, and running() returns to 0.
  ASSERT_TRUE(spinUntil([&] { return done == 1; }, 5000));
  EXPECT_EQ(tasks.running(), 0);

  tasks.run(
      [](int* done, int* destroyed) -> Task<void> {
        Marker m{destroyed};
        co_await sleep(60000);
        ++*done;
      }(&done, &destroyed),
      "long");
  // cancelAll destroys the waiting frame synchronously: the marker counts it before any loop turn.
  tasks.cancelAll();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(tasks.running(), 0);
  // Work started after cancelAll still runs to its end.
  tasks.run(
      [](int* done) -> Task<void> {
        co_await sleep(10);
        ++*done;
      }(&done),
      "after cancel");
  ASSERT_TRUE(spinUntil([&] { return done == 2; }, 5000));
}

TEST(PageTasksTest, AFailureEndsTheTaskWithoutTakingOthersDown) {
  PageTasks tasks;
  bool other = false;
  // The body throws before it reaches co_return; the co_return is what makes the lambda a
  // coroutine.
  tasks.run([]() -> Task<void> { throw Exception("broken"); co_return; }(), "failing");
  tasks.run(
      [](bool* o) -> Task<void> {
        co_await sleep(5);
        *o = true;
      }(&other),
      "other");
  ASSERT_TRUE(spinUntil([&] { return other; }, 5000));
  // The failed task is removed as well, not left counted as running.
  EXPECT_EQ(tasks.running(), 0);
}

TEST(PageTasksTest, TimersAndGuardedCallbacksEndWithThePage) {
  int fired = 0, ticks = 0, guarded = 0;
  std::function<void(int)> callback;
  {
    PageTasks tasks;
    // A 0 ms delay still fires only once.
    tasks.after(0, [&] { ++fired; });
    // Repeats every 5 ms until the page goes, so ticks rises to 2 or more.
    tasks.every(5, [&] { ++ticks; });
    // The guarded callback is kept outside the page's scope, so it can be called after the page is
    // destroyed.
    callback = tasks.guard([&](int n) { guarded += n; });
    ASSERT_TRUE(spinUntil([&] { return fired == 1 && ticks >= 2; }, 5000));
    callback(2);
    EXPECT_EQ(guarded, 2);
    // Scheduled 20 ms ahead, then the page is destroyed before it fires.
    tasks.after(20, [&] { ++fired; });
  }
  int ticksAtClose = ticks;
  test::spinFor(100);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(ticks, ticksAtClose);
  // Calling it after the page has gone leaves guarded at 2.
  callback(5);
  EXPECT_EQ(guarded, 2) << "a guarded callback held elsewhere does nothing once the page has gone";
}

}  // namespace
}  // namespace quorvel
