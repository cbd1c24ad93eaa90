// A page's work: cancelled with the page, its liveness token, failures kept
// apart from cancellations.
#include "kit/data/page_tasks.h"

#include <gtest/gtest.h>

#include "runtime/async.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

using test::spinUntil;

TEST(PageTasksTest, ClosingThePageCancelsWhatItStartedAndEndsItsToken) {
  bool cancelled = false, resumedNormally = false;
  AliveToken token;
  {
    PageTasks tasks;
    token = tasks.token();
    tasks.run(
        [](bool* cancelled, bool* resumed) -> Task<void> {
          try {
            co_await sleep(60000);
            *resumed = true;
          } catch (const GioError& e) {
            *cancelled = e.cancelled();
          }
        }(&cancelled, &resumedNormally),
        "test wait");
    EXPECT_TRUE(token);
    EXPECT_EQ(tasks.running(), 1);
  }
  EXPECT_FALSE(token);
  ASSERT_TRUE(spinUntil([&] { return cancelled; }, 5000));
  EXPECT_FALSE(resumedNormally);
}

TEST(PageTasksTest, WorkRunsToItsEndWhileThePageStaysAndCancelAllStopsOnlyEarlierWork) {
  PageTasks tasks;
  int done = 0;
  bool firstCancelled = false;
  tasks.run(
      [](int* done) -> Task<void> {
        co_await sleep(10);
        ++*done;
      }(&done),
      "short");
  ASSERT_TRUE(spinUntil([&] { return done == 1; }, 5000));
  EXPECT_EQ(tasks.running(), 0);

  tasks.run(
      [](bool* c) -> Task<void> {
        try {
          co_await sleep(60000);
        } catch (const GioError& e) {
          *c = e.cancelled();
        }
      }(&firstCancelled),
      "long");
  tasks.cancelAll();
  ASSERT_TRUE(spinUntil([&] { return firstCancelled; }, 5000));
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
  tasks.run([]() -> Task<void> { throw Exception("broken"); co_return; }(), "failing");
  tasks.run(
      [](bool* o) -> Task<void> {
        co_await sleep(5);
        *o = true;
      }(&other),
      "other");
  ASSERT_TRUE(spinUntil([&] { return other; }, 5000));
  EXPECT_EQ(tasks.running(), 0);
}

}  // namespace
}  // namespace quorvel
