#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/async.h"
#include "runtime/broadcast.h"
#include "runtime/liveness.h"
#include "runtime/loop.h"
#include "runtime/worker.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

using test::runTask;

Task<int> answerAfter(unsigned ms, int value) {
  co_await sleep(ms);
  co_return value;
}

Task<void> failAfter(unsigned ms, std::string message) {
  co_await sleep(ms);
  throw Exception(message);
}

TEST(Task, ResultsAndFailuresReachTheAwaiter) {
  runTask([]() -> Task<void> {
    EXPECT_EQ(co_await answerAfter(5, 42), 42);
    try {
      co_await failAfter(1, "сломалось");
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(textOf(e), "Exception: сломалось");
      EXPECT_EQ(userText(e), "сломалось");
    }
  }());
}

TEST(Task, SpawnedWorkRunsInOrderOfItsTimers) {
  std::vector<int> order;
  // The timers count from one start and lie 100 ms apart, so a slow machine
  // (the sanitizer build under load) that pauses between the spawns does not
  // reorder them.
  gint64 start = g_get_monotonic_time();
  auto step = [](std::vector<int>* out, gint64 start, unsigned ms, int id) -> Task<void> {
    gint64 passedMs = (g_get_monotonic_time() - start) / 1000;
    co_await sleep(passedMs < ms ? ms - static_cast<unsigned>(passedMs) : 0);
    out->push_back(id);
  };
  spawn(step(&order, start, 300, 3));
  spawn(step(&order, start, 100, 1));
  spawn(step(&order, start, 200, 2));
  EXPECT_TRUE(test::spinUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Task, FailureInSpawnedWorkIsLogged) {
  // The failure goes to the log as a warning instead of vanishing.
  g_test_expect_message(G_LOG_DOMAIN, G_LOG_LEVEL_WARNING, "*probe failed: Exception: oops*");
  bool ran = false;
  spawn(
      [](bool* ran) -> Task<void> {
        co_await sleep(1);
        *ran = true;
        throw Exception("oops");
      }(&ran),
      "probe");
  EXPECT_TRUE(test::spinUntil([&] { return ran; }));
  test::spinFor(5);
  g_test_assert_expected_messages();
}

TEST(WithTimeout, ExpiryRaisesAndCancelsTheInnerOperation) {
  runTask([]() -> Task<void> {
    bool innerCancelled = false;
    auto inner = [](bool* cancelled) -> Task<void> {
      try {
        co_await sleep(5000);
      } catch (const GioError& e) {
        *cancelled = e.cancelled();
        throw;
      }
    };
    gint64 start = g_get_monotonic_time();
    try {
      co_await withTimeout(30, inner(&innerCancelled));
      ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError&) {
    }
    EXPECT_LT(g_get_monotonic_time() - start, 2'000'000);
    co_await nextTurn();
    co_await nextTurn();
    EXPECT_TRUE(innerCancelled);
  }());
}

TEST(WithTimeout, ExpiryCanLeaveTheInnerOperationRunning) {
  runTask([]() -> Task<void> {
    bool finished = false;
    auto inner = [](bool* done) -> Task<void> {
      co_await sleep(60);
      *done = true;
    };
    try {
      co_await withTimeout(10, inner(&finished), OnTimeout::runOn);
      ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError&) {
    }
    EXPECT_FALSE(finished);
    co_await sleep(120);
    EXPECT_TRUE(finished);
  }());
}

TEST(WithTimeout, PassesResultsAndFailuresThrough) {
  runTask([]() -> Task<void> {
    EXPECT_EQ(co_await withTimeout(1000, answerAfter(1, 7)), 7);
    try {
      co_await withTimeout(1000, failAfter(1, "nope"));
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "nope");
    }
  }());
}

TEST(WithTimeout, CancelsRealGioWork) {
  // A read from a connection whose peer never writes stays pending until
  // cancelled; the time-out must cancel the GIO call itself. The cancelled
  // call reports back from the loop when it likes (later under load), so the
  // test waits for that report, not for a fixed time.
  GSocketListener* listener = g_socket_listener_new();
  guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_enable_proxy(client, FALSE);
  // Set once the inner work ended: true when it ended as cancelled.
  auto outcome = std::make_shared<std::optional<bool>>();
  auto readForever = [](GSocketClient* client, guint16 port, std::shared_ptr<std::optional<bool>> outcome) -> Task<void> {
    GError* error = nullptr;
    GSocketConnection* conn = nullptr;
    {
      GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
        g_socket_client_connect_to_host_async(client, "127.0.0.1", port, c, cb, d);
      });
      conn = g_socket_client_connect_to_host_finish(client, res, &error);
    }
    if (conn) {
      GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(conn));
      static char buf[16];
      GAsyncResult* read = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
        g_input_stream_read_async(in, buf, sizeof buf, G_PRIORITY_DEFAULT, c, cb, d);
      });
      g_input_stream_read_finish(in, read, &error);
      g_object_unref(conn);
    }
    // Cancelled while connecting (a loaded machine) or while reading.
    *outcome = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    throwIfError(error);
  };
  runTask([](auto readForever, GSocketClient* client, guint16 port,
             std::shared_ptr<std::optional<bool>> outcome) -> Task<void> {
    try {
      co_await withTimeout(50, readForever(client, port, outcome));
      ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError&) {
    }
  }(readForever, client, port, outcome));
  EXPECT_TRUE(test::spinUntil([&] { return outcome->has_value(); }, 30000)) << "the GIO call was never cancelled";
  EXPECT_EQ(*outcome, std::optional<bool>(true));
  g_object_unref(client);
  g_socket_listener_close(listener);
  g_object_unref(listener);
}

TEST(Broadcast, DeliversLaterInOrderIncludingRepeats) {
  Broadcast<int> channel;
  std::vector<int> seen;
  auto sub = channel.listen([&](const int& v) { seen.push_back(v); });
  channel.publish(1);
  channel.publish(1);
  channel.publish(2);
  EXPECT_TRUE(seen.empty()) << "delivery must not happen inside publish";
  test::spinUntil([&] { return seen.size() == 3; }, 1000);
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2}));
  sub.cancel();
  channel.publish(3);
  test::spinFor(10);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(Broadcast, ValuesPublishedByAListenerComeAfterTheCurrentOnes) {
  Broadcast<int> channel;
  std::vector<int> seen;
  auto sub = channel.listen([&](const int& v) {
    seen.push_back(v);
    if (v == 1) channel.publish(3);
  });
  channel.publish(1);
  channel.publish(2);
  test::spinUntil([&] { return seen.size() == 3; }, 1000);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// Work handed to a worker runs off the main thread while the loop goes on;
// its result or failure comes back to the awaiter on the main thread.
TEST(OnWorker, RunsOffTheMainThreadAndHandsBackResultOrFailure) {
  GThread* mainThread = g_thread_self();
  runTask([](GThread* mainThread) -> Task<void> {
    std::atomic<bool> release{false};
    GThread* ranOn = nullptr;
    int ticks = 0;
    spawn([](int* ticks, std::atomic<bool>* release) -> Task<void> {
      while (*ticks < 3) {
        co_await sleep(1);
        ++*ticks;
      }
      *release = true;
    }(&ticks, &release));
    // The work waits for the loop's ticks: on the main thread it never ends.
    // Named: GCC 12 destroys a lambda converted to a std::function argument
    // of a co_await expression twice.
    std::function<std::vector<int>()> wait = [&release, &ranOn] {
      while (!release) g_usleep(1000);
      ranOn = g_thread_self();
      return std::vector<int>{1, 2, 3};
    };
    std::vector<int> got = co_await onWorker(std::move(wait));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(ranOn, mainThread);
    EXPECT_EQ(g_thread_self(), mainThread) << "resumed on the main thread";
    try {
      std::function<int()> fail = []() -> int { throw Exception("не прочитать"); };
      co_await onWorker(std::move(fail));
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(userText(e), "не прочитать");
    }
  }(mainThread));
}

TEST(Liveness, OwnerDestroyedWhileItsWorkWaits) {
  // The owner goes away during the wait; the work must notice and not touch it.
  struct Page {
    std::vector<int> values;
    Liveness liveness;
  };
  auto page = std::make_unique<Page>();
  bool checked = false;
  auto work = [](Page* page, AliveToken alive, bool* checked) -> Task<void> {
    co_await sleep(20);
    *checked = true;
    if (!alive) co_return;
    page->values.push_back(1);
  };
  spawn(work(page.get(), page->liveness.token(), &checked));
  page.reset();
  EXPECT_TRUE(test::spinUntil([&] { return checked; }, 2000));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(RunUntilDone, AHungTaskIsGivenUpAfterTheLimitInsteadOfBlocking) {
  auto forever = []() -> Task<void> { co_await sleep(600000); };
  gint64 start = g_get_monotonic_time();
  EXPECT_FALSE(runUntilDone(forever(), 50));
  EXPECT_LT(g_get_monotonic_time() - start, 5'000'000);
  EXPECT_TRUE(runUntilDone(completed(), 1000));
}

}  // namespace
}  // namespace quorvel
