// The serial queue's gate and the join of concurrent work: waiters resume
// from the loop, in order, and never inside the call that opens the way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/async.h"
#include "runtime/join.h"
#include "runtime/serial_gate.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

TEST(SerialGate, WaitersResumeInOrderAfterTheReleaseNotInsideIt) {
  SerialGate gate;
  std::vector<std::string> events;
  auto waiter = [](SerialGate* g, std::vector<std::string>* ev, std::string name) -> Task<void> {
    co_await g->wait();
    ev->push_back(name);
  };
  spawn(waiter(&gate, &events, "first"));
  spawn(waiter(&gate, &events, "second"));
  test::spinFor(20);
  EXPECT_TRUE(events.empty());
  gate.release();
  events.push_back("released");
  EXPECT_TRUE(test::spinUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events, (std::vector<std::string>{"released", "first", "second"}));
  // An open gate lets later waiters through at once.
  bool passed = false;
  test::runTask([](SerialGate* g, bool* out) -> Task<void> {
    co_await g->wait();
    *out = true;
  }(&gate, &passed));
  EXPECT_TRUE(passed);
}

TEST(Join, WaitsForEveryPieceAndNothingWhenThereIsNone) {
  for (int pieces : {0, 1, 3}) {
    SCOPED_TRACE(pieces);
    auto join = std::make_shared<Join>();
    int finished = 0;
    bool joined = false;
    for (int i = 0; i < pieces; ++i) {
      join->add();
      spawn([](std::shared_ptr<Join> j, int* count, unsigned ms) -> Task<void> {
        co_await sleep(ms);
        ++*count;
        j->done();
      }(join, &finished, unsigned(10 * (i + 1))));
    }
    test::runTask([](std::shared_ptr<Join> j, int* count, int pieces, bool* out) -> Task<void> {
      co_await j->wait();
      *out = *count == pieces;
    }(join, &finished, pieces, &joined));
    EXPECT_TRUE(joined);
  }
}

}  // namespace
}  // namespace quorvel
