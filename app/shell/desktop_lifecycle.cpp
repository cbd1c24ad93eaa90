#include "shell/desktop_lifecycle.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <iterator>

#include "runtime/async.h"

namespace quorvel {

namespace {

constexpr unsigned kFirstFrameWaitMs = 2000;

}  // namespace

DesktopLifecycle::DesktopLifecycle(GtkWindow* w) : window(GTK_WINDOW(g_object_ref(w))) {
  // The reference keeps the handlers' instance valid until we disconnect,
  // even after the window was destroyed on exit.
  deleteHandler = g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                     auto* me = static_cast<DesktopLifecycle*>(self);
                                     if (me->exitAllowed) return FALSE;
                                     me->requestExit();
                                     return TRUE;  // held until the tunnel is down
                                   }),
                                   this);
  stateHandler = g_signal_connect(
      window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) -> gboolean {
        bool wasIconified = e->changed_mask & GDK_WINDOW_STATE_ICONIFIED;
        bool nowIconified = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
        if (wasIconified && !nowIconified)
          for (auto& h : static_cast<DesktopLifecycle*>(self)->resumeHandlers) h();
        return FALSE;
      }),
      this);
  auto onSignal = +[](gpointer self) -> gboolean {
    static_cast<DesktopLifecycle*>(self)->requestExit();
    return G_SOURCE_CONTINUE;
  };
  // HUP's default would end the program with the tunnel up and the desktop's
  // proxy still pointing at it.
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (std::size_t i = 0; i < std::size(signals); ++i) signalSources[i] = g_unix_signal_add(signals[i], onSignal, this);
}

DesktopLifecycle::~DesktopLifecycle() {
  // A destroyed window has dropped its handlers already (the exit path).
  for (unsigned long handler : {deleteHandler, stateHandler, drawHandler})
    if (handler && g_signal_handler_is_connected(window, handler)) g_signal_handler_disconnect(window, handler);
  if (afterDraw) g_source_remove(afterDraw);
  for (unsigned source : signalSources) g_source_remove(source);
  g_object_unref(window);
}

void DesktopLifecycle::onResume(std::function<void()> handler) { resumeHandlers.push_back(std::move(handler)); }

void DesktopLifecycle::onExitRequested(std::function<Task<void>()> handler) {
  exitHandlers.push_back(std::move(handler));
}

void DesktopLifecycle::afterFirstFrame(std::function<void()> work) {
  if (drawn && !afterDraw) {
    work();
    return;
  }
  waiting.push_back(std::move(work));
  if (drawHandler || afterDraw) return;
  // After the draw handlers of the first frame, and once that frame has gone
  // out: an idle callback comes after the frame clock's paint. A window that
  // is never drawn (started hidden) does not hold the work for long.
  drawHandler = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
                                         auto* me = static_cast<DesktopLifecycle*>(self);
                                         me->drawn = true;
                                         g_signal_handler_disconnect(me->window, me->drawHandler);
                                         me->drawHandler = 0;
                                         g_source_remove(me->afterDraw);
                                         me->afterDraw = g_idle_add(runAfterFirstFrame, me);
                                         return FALSE;
                                       }),
                                       this);
  afterDraw = g_timeout_add(kFirstFrameWaitMs, runAfterFirstFrame, this);
}

gboolean DesktopLifecycle::runAfterFirstFrame(gpointer self) {
  auto* me = static_cast<DesktopLifecycle*>(self);
  me->afterDraw = 0;
  me->drawn = true;
  if (me->drawHandler) g_signal_handler_disconnect(me->window, me->drawHandler);
  me->drawHandler = 0;
  auto work = std::move(me->waiting);
  me->waiting.clear();
  for (auto& w : work) w();
  return G_SOURCE_REMOVE;
}

void DesktopLifecycle::requestExit() {
  if (exiting) return;
  exiting = true;
  gtk_widget_hide(GTK_WIDGET(window));
  spawn(exitAfterHandlers(), "exit");
}

Task<void> DesktopLifecycle::exitAfterHandlers() {
  for (auto& h : exitHandlers) {
    try {
      co_await h();
    } catch (const std::exception& e) {
      g_warning("tearing down before exit failed: %s", e.what());
    }
  }
  exitAllowed = true;
  gtk_window_close(window);
}

}  // namespace quorvel
