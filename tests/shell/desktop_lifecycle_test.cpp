// Closing the window is an exit request: the window stays until the tunnel
// teardown has finished, then goes.
#include <gtk/gtk.h>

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

}  // namespace
}  // namespace quorvel::test
