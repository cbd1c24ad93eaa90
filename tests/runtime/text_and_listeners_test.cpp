// The one trim and the one listener registry.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/change_notifier.h"
#include "runtime/listeners.h"
#include "runtime/text.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

TEST(TrimSpace, RemovesSurroundingWhiteSpaceOnly) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" a@b.c ", "a@b.c"},
      {"\t\n123456\r\n", "123456"},
      {"\u00A0x y\u2009", "x y"},
      {"\uFEFFcode", "code"},
      {"a b", "a b"},
      {"\u3000\u2028слово\u0085", "слово"},
      // Bytes that are not UTF-8 are kept, and stop the trim where they stand.
      {" \xFF ", "\xFF"},
      {"\xC2 x", "\xC2 x"},
      {"x \xA0", "x \xA0"},
      {"  \xE2\x80", "\xE2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed(c.in), c.out) << "input: [" << c.in << "]";
}

TEST(RuPlural, FollowsTheLastDigitsTable) {
  struct Case {
    long long n;
    const char* form;
  } cases[] = {
      {0, "дней"},  {1, "день"},  {2, "дня"},   {4, "дня"},   {5, "дней"},  {11, "дней"},
      {12, "дней"}, {13, "дней"}, {14, "дней"}, {21, "день"}, {22, "дня"},  {25, "дней"},
      {101, "день"}, {111, "дней"}, {112, "дней"}, {122, "дня"}, {-1, "дней"}, {-21, "дней"},
  };
  for (const auto& c : cases) EXPECT_STREQ(ruPlural(c.n, "день", "дня", "дней"), c.form) << c.n;
}

TEST(Listeners, CallsEveryActiveListenerAndForgetsDroppedOnes) {
  Listeners<int> list;
  std::vector<std::string> calls;
  Subscription a = list.add([&](int v) { calls.push_back("a" + std::to_string(v)); });
  Subscription b;
  {
    Subscription scoped = list.add([&](int v) { calls.push_back("s" + std::to_string(v)); });
    b = list.add([&](int v) { calls.push_back("b" + std::to_string(v)); });
    list.call(1);
  }
  list.call(2);
  b.cancel();
  list.call(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "s1", "b1", "a2", "b2", "a3"}));
  a.cancel();
  EXPECT_TRUE(list.empty());
}

TEST(Listeners, AListenerMayDropItselfOrAddAnotherDuringACall) {
  ChangeNotifier notifier;
  int first = 0, added = 0;
  ChangeNotifier::Listening self, later;
  self = notifier.addListener([&] {
    ++first;
    self.cancel();
    later = notifier.addListener([&] { ++added; });
  });
  notifier.notify();  // the new listener waits for the next call
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 0);
  notifier.notify();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 1);
}

// A burst of changes reaches a coalesced listener once, after the burst;
// changes that keep coming are passed on at most once per frame interval;
// a dropped listener hears nothing more, not even a call already waiting.
TEST(CoalescedListening, ABurstIsOneCallAndCallsArePaced) {
  ChangeNotifier notifier;
  int calls = 0;
  auto listening = notifier.addCoalescedListener([&] { ++calls; });
  for (int i = 0; i < 1000; ++i) notifier.notify();
  EXPECT_EQ(calls, 0) << "nothing happens inside the burst";
  test::spinFor(50);
  EXPECT_EQ(calls, 1);

  // A change every millisecond for 160 ms: about ten calls, never one per change.
  calls = 0;
  const gint64 start = g_get_monotonic_time();
  std::vector<gint64> at;
  auto timed = notifier.addCoalescedListener([&] { at.push_back(g_get_monotonic_time()); });
  while (g_get_monotonic_time() - start < 160000) {
    notifier.notify();
    test::spinFor(1);
  }
  test::spinFor(50);
  EXPECT_GE(at.size(), 2u);
  EXPECT_LE(at.size(), 160u / CoalescedListening::kIntervalMs + 2);
  for (size_t i = 1; i < at.size(); ++i)
    EXPECT_GE(at[i] - at[i - 1], gint64(CoalescedListening::kIntervalMs) * 1000 - 1000) << i;

  notifier.notify();
  listening.cancel();
  timed = {};
  calls = 0;
  test::spinFor(50);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(listening.active());
}

TEST(CoalescedListening, AListenerMayDropItselfWhileCalled) {
  ChangeNotifier notifier;
  int calls = 0;
  CoalescedListening listening;
  listening = notifier.addCoalescedListener([&] {
    ++calls;
    listening = {};
  });
  notifier.notify();
  test::spinFor(40);
  notifier.notify();
  test::spinFor(40);
  EXPECT_EQ(calls, 1);
}

TEST(Listeners, MovingASubscriptionKeepsOneListener) {
  Listeners<> list;
  int calls = 0;
  Subscription a = list.add([&] { ++calls; });
  Subscription b = std::move(a);
  EXPECT_FALSE(a.active());
  EXPECT_TRUE(b.active());
  list.call();
  EXPECT_EQ(calls, 1);
  b = Subscription();
  list.call();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quorvel
