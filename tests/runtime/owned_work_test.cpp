// Work an owner starts and owns: it ends with the owner without resuming
// into it, its failures go where the owner says, and callbacks guarded by it
// do nothing once it has gone. A join's waiter destroyed before the loop came
// round is not resumed either.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/async.h"
#include "runtime/errors.h"
#include "runtime/join.h"
#include "runtime/one_shot.h"
#include "runtime/owned_work.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

using test::spinFor;
using test::spinUntil;

TEST(OwnedWork, TheOwnerGoingDropsItsWorkWithoutResumingIt) {
  OneShot<int> answer;
  bool resumed = false, unwound = false;
  auto owner = std::make_unique<OwnedWork>();
  owner->run(
      [](OneShot<int> answer, bool& resumed, bool& unwound) -> Task<void> {
        struct Unwind {
          bool& flag;
          ~Unwind() { flag = true; }
        } unwind{unwound};
        co_await answer;
        resumed = true;
      }(answer, resumed, unwound),
      "wait");
  EXPECT_EQ(owner->running(), 1);
  owner.reset();
  EXPECT_TRUE(unwound) << "the frame is destroyed with its owner";
  answer.set(1);
  spinFor(50);
  EXPECT_FALSE(resumed);
}

TEST(OwnedWork, FailuresGoToErrorReportingOnlyWhenTheOwnerSaysSo) {
  std::vector<std::string> reported;
  setSpawnFailureHook([&](const std::string& what, std::exception_ptr) { reported.push_back(what); });
  for (auto [failures, expected] : {std::pair{OwnedWork::Failures::logged, 0u}, std::pair{OwnedWork::Failures::reported, 1u}}) {
    reported.clear();
    OwnedWork owner(failures);
    owner.run([]() -> Task<void> {
      co_await sleep(1);
      throw Exception("сломалось");
    }(), "check");
    ASSERT_TRUE(spinUntil([&] { return owner.running() == 0; }));
    EXPECT_EQ(reported.size(), expected);
  }
  setSpawnFailureHook(nullptr);
}

TEST(OwnedWork, GuardedCallbacksDoNothingOnceTheOwnerHasGone) {
  int calls = 0;
  std::function<void()> plain;
  std::function<Task<void>()> task;
  {
    OwnedWork owner;
    plain = owner.guard([&] { ++calls; });
    task = owner.guard([&]() -> Task<void> {
      ++calls;
      co_return;
    });
    plain();
    test::runTask(task());
    EXPECT_EQ(calls, 2);
  }
  plain();
  test::runTask(task());
  EXPECT_EQ(calls, 2);
}

TEST(Join, AWaiterDestroyedBeforeTheLoopCameRoundIsNotResumed) {
  auto join = std::make_shared<Join>();
  join->add();
  bool resumed = false;
  auto owner = std::make_unique<OwnedWork>();
  owner->run(
      [](std::shared_ptr<Join> join, bool& resumed) -> Task<void> {
        co_await join->wait();
        resumed = true;
      }(join, resumed),
      "join");
  // The last piece ends, then the waiter goes before the loop resumes it.
  join->done();
  owner.reset();
  spinFor(50);
  EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace quorvel
