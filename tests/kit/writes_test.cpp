// Writes the person started: they outlive the page that started it; the
// page takes the outcome while it waits, else a failure goes to the window.
#include "kit/data/writes.h"

#include <gtest/gtest.h>

#include "kit/data/page_tasks.h"
#include "runtime/async.h"
#include "runtime/one_shot.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

using test::spinFor;
using test::spinUntil;

// A write the test ends: with a value, or with a failure's text.
Task<int> scripted(OneShot<std::string> outcome, int* ran) {
  // The outcome's text decides how the write ends: empty text returns 7 and any other text is
  // thrown as an Exception. The counter goes up only once the wait is over, which is how the tests
  // tell that the write reached its end.
  std::string failure = co_await outcome;
  ++*ran;
  if (!failure.empty()) throw Exception(failure);
  co_return 7;
}

// Each case pairs a page lifetime with an outcome. An empty shownInBar means nothing may reach the
// message bar.
struct Case {
  const char* name;
  bool pageStays;   // the page waits until the end
  bool fails;
  const char* shownInBar;  // what reaches the window's message bar
};

class WritesTest : public ::testing::TestWithParam<Case> {};

TEST_P(WritesTest, TheWriteEndsAndItsOutcomeGoesToThePageOrTheWindow) {
  const Case& c = GetParam();
  Writes writes;
  std::vector<std::string> bar;
  // Every message that reaches the window is collected, so the final check compares the whole list
  // rather than just the last message.
  writes.setUnseenFailureSink([&](const std::string& s) { bar.push_back(s); });
  int ended = 0;
  Subscription endings = writes.onEnded([&] { ++ended; });

  OneShot<std::string> outcome;
  int ran = 0, pageResult = 0;
  std::string pageFailure;
  auto page = std::make_unique<PageTasks>();
  // State goes in as arguments, not captures: the lambda is a temporary, and the coroutine frame
  // keeps its parameters but not the captures of the lambda that made it.
  page->run(
      [](Writes* writes, OneShot<std::string> outcome, int* ran, int* result, std::string* failure) -> Task<void> {
        Pending<int> sent = writes->start(scripted(outcome, ran), "test write",
                                          [](const std::exception& e) { return "Не получилось: " + userText(e); });
        try {
          *result = co_await sent;
        } catch (const std::exception& e) {
          *failure = textOf(e);
        }
      }(&writes, outcome, &ran, &pageResult, &pageFailure),
      "page");
  EXPECT_EQ(writes.running(), 1);
  // Dropping the page before the outcome is set makes the "gone" cases, where the write ends with
  // nobody waiting on it.
  if (!c.pageStays) page.reset();
  outcome.set(c.fails ? "сервер занят" : "");
  ASSERT_TRUE(spinUntil([&] { return ended == 1; }));
  // The extra spin gives any late delivery to the page or the bar time to happen, so a stray one
  // shows up in the checks below.
  spinFor(50);
  EXPECT_EQ(ran, 1) << "the write ran to its end";
  EXPECT_EQ(writes.running(), 0);
  if (c.pageStays) {
    EXPECT_EQ(pageResult, c.fails ? 0 : 7);
    // The page sees textOf, which keeps the "Exception: " prefix, while the bar gets userText.
    EXPECT_EQ(pageFailure, c.fails ? "Exception: сервер занят" : "");
  } else {
    EXPECT_EQ(pageResult, 0) << "a page that has gone runs none of its code";
    EXPECT_EQ(pageFailure, "");
  }
  std::vector<std::string> expected;
  // Only a failure with no page waiting reaches the bar. A failure the page catches and any
  // success stay off it.
  if (*c.shownInBar) expected.push_back(c.shownInBar);
  EXPECT_EQ(bar, expected);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WritesTest,
                         ::testing::Values(Case{"PageStaysSuccess", true, false, ""},
                                           Case{"PageStaysFailure", true, true, ""},
                                           Case{"PageGoneSuccess", false, false, ""},
                                           Case{"PageGoneFailure", false, true, "Не получилось: сервер занят"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The runner is destroyed while its write still waits. The write must still run to its end, and
// the sink set on the gone runner must not be called.
TEST(WritesLifetimeTest, AWriteOutlivesItsRunnerAndTellsNobody) {
  OneShot<std::string> outcome;
  int ran = 0;
  {
    Writes writes;
    writes.setUnseenFailureSink([](const std::string&) { ADD_FAILURE() << "the sink went with the runner"; });
    (void)writes.start(scripted(outcome, &ran), "test write");
  }
  outcome.set("сервер занят");
  ASSERT_TRUE(spinUntil([&] { return ran == 1; }));
  spinFor(50);
}

}  // namespace
}  // namespace quorvel
