// The one trim and the one listener registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/change_notifier.h"
#include "runtime/listeners.h"
#include "runtime/text.h"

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
