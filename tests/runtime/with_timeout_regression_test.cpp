// A timed-out wait followed by another one on the same loop: the first inner
// task ends later (cancelled) and must not touch the second wait's state.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "runtime/async.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

Task<int> hangs() {
  co_await sleep(60000);
  co_return 1;
}

Task<int> refuses() {
  throw GioError(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "refused");
  co_return 0;
}

TEST(WithTimeoutRegression, ALateCancelledInnerTaskDoesNotReachTheNextWait) {
  std::vector<std::string> seen;
  for (int round = 0; round < 3; ++round) {
    test::runTask(
        [](std::vector<std::string>* seen) -> Task<void> {
          try {
            co_await withTimeout(30, hangs());
          } catch (const std::exception& e) {
            seen->push_back(textOf(e));
          }
          try {
            co_await withTimeout(30, refuses());
          } catch (const std::exception& e) {
            seen->push_back(textOf(e));
          }
        }(&seen),
        5000);
  }
  test::spinFor(50);
  ASSERT_EQ(seen.size(), 6u);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(seen[2 * round], "TimeoutException: the operation timed out");
    EXPECT_EQ(seen[2 * round + 1], "refused");
  }
}

}  // namespace
}  // namespace quorvel
