// The periodic timer that counts through sleep: ticks missed while the loop
// could not run (as while the machine slept) collapse into one.
#include <glib.h>
#include <gtest/gtest.h>

#include "runtime/periodic_timer.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

TEST(PeriodicTimer, TicksMissedWhileTheLoopStoodStillRunOnce) {
  int ticks = 0;
  PeriodicTimer timer(500, [&] { ++ticks; });
  // Three intervals and more pass without the loop running.
  g_usleep(1700 * 1000);
  ASSERT_TRUE(test::spinUntil([&] { return ticks > 0; }, 5000));
  EXPECT_EQ(ticks, 1);
  // And it keeps ticking afterwards.
  ASSERT_TRUE(test::spinUntil([&] { return ticks == 2; }, 5000));
}

TEST(PeriodicTimer, StopsWithItsOwner) {
  int ticks = 0;
  {
    PeriodicTimer timer(50, [&] { ++ticks; });
  }
  test::spinFor(200);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace quorvel
