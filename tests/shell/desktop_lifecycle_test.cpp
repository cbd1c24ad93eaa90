// Closing the window is an exit request: the window stays until the tunnel
// teardown has finished, then goes. Resume after minimised; work that waits
// for the first frame.
#include <gtk/gtk.h>
#include <signal.h>

#include <cstring>

#include <string>
#include <vector>

#include "shell/desktop_lifecycle.h"
#include "runtime/one_shot.h"
#include "support/loop_test.h"
#include "support/ui_harness.h"

namespace quorvel::test {
namespace {

class DesktopLifecycleTest : public UiTest {};

TEST_F(DesktopLifecycleTest, CloseWaitsForTheTeardownThenDestroysTheWindow) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  bool destroyed = false;
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  gtk_widget_show(window);
  auto lifecycle = std::make_unique<DesktopLifecycle>(GTK_WINDOW(window));
  OneShot<bool> teardownDone;
  int teardowns = 0;
  lifecycle->onExitRequested([&]() -> Task<void> {
    ++teardowns;
    co_await teardownDone;
  });

  gtk_window_close(GTK_WINDOW(window));
  gtk_window_close(GTK_WINDOW(window));  // a second request while waiting
  spinFor(50);
  EXPECT_EQ(teardowns, 1);
  EXPECT_FALSE(destroyed) << "the window waits for the teardown";

  teardownDone.set(true);
  EXPECT_TRUE(spinUntil([&] { return destroyed; }, 5000));
  lifecycle.reset();
}

// A termination signal is an exit request like closing the window: HUP too,
// which the desktop sends when the terminal the program runs in closes.
TEST_F(DesktopLifecycleTest, TerminationSignalsAreExitRequests) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    bool destroyed = false;
    g_signal_connect(window, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &destroyed);
    gtk_widget_show(window);
    auto lifecycle = std::make_unique<DesktopLifecycle>(GTK_WINDOW(window));
    OneShot<bool> teardownDone;
    int teardowns = 0;
    lifecycle->onExitRequested([&]() -> Task<void> {
      ++teardowns;
      co_await teardownDone;
    });

    raise(sig);
    ASSERT_TRUE(spinUntil([&] { return teardowns == 1; }, 5000));
    EXPECT_FALSE(destroyed) << "the window waits for the teardown";
    teardownDone.set(true);
    EXPECT_TRUE(spinUntil([&] { return destroyed; }, 5000));
    lifecycle.reset();
  }
}

TEST_F(DesktopLifecycleTest, ComingBackFromMinimisedIsAResume) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  DesktopLifecycle lifecycle(GTK_WINDOW(window));
  int resumes = 0;
  lifecycle.onResume([&] { ++resumes; });
  GdkEventWindowState event{};
  event.type = GDK_WINDOW_STATE;
  event.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
  event.new_window_state = GDK_WINDOW_STATE_ICONIFIED;
  gboolean handled = FALSE;
  g_signal_emit_by_name(window, "window-state-event", &event, &handled);
  EXPECT_EQ(resumes, 0);
  event.new_window_state = GdkWindowState(0);
  g_signal_emit_by_name(window, "window-state-event", &event, &handled);
  EXPECT_EQ(resumes, 1);
  gtk_widget_destroy(window);
}

// Work that can wait for the first frame (the tunnel service's query, the
// icon theme) runs once the window has drawn, not while it is built; work
// handed in later runs at once. A window never shown holds it only a while.
TEST_F(DesktopLifecycleTest, WorkAfterTheFirstFrameWaitsForTheWindowToDraw) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  DesktopLifecycle lifecycle(GTK_WINDOW(window));
  bool drawn = false;
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
                     *static_cast<bool*>(flag) = true;
                     return FALSE;
                   }),
                   &drawn);
  std::vector<std::string> order;
  lifecycle.afterFirstFrame([&] { order.push_back(drawn ? "first, after the frame" : "first, before the frame"); });
  lifecycle.afterFirstFrame([&] { order.push_back("second"); });
  spinFor(100);
  EXPECT_TRUE(order.empty()) << "nothing runs while the window is not shown";

  gtk_widget_show(window);
  ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }, 5000));
  EXPECT_EQ(order, (std::vector<std::string>{"first, after the frame", "second"}));

  lifecycle.afterFirstFrame([&] { order.push_back("later"); });
  EXPECT_EQ(order.back(), "later");
  gtk_widget_destroy(window);
}

TEST_F(DesktopLifecycleTest, WorkAfterTheFirstFrameRunsEvenIfTheWindowIsNeverShown) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  int runs = 0;
  {
    DesktopLifecycle lifecycle(GTK_WINDOW(window));
    lifecycle.afterFirstFrame([&] { ++runs; });
    EXPECT_TRUE(spinUntil([&] { return runs == 1; }, 10000));
    // Gone before its window: nothing of it is left to call back.
    DesktopLifecycle early(GTK_WINDOW(window));
    early.afterFirstFrame([&] { ++runs; });
  }
  gtk_widget_show(window);
  spinFor(300);
  EXPECT_EQ(runs, 1);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace quorvel::test
