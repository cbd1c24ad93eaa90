/*
 * Sets up a tab's vertical-only scroller with themed margins around one column, and sends both a
 * pull past the top and the F5 key to the refresh callback current at that moment.
 */
#include "kit/layout/tab_scroll.h"

#include <gdk/gdkkeysyms.h>

#include "kit/layout/pull_to_refresh.h"
#include "kit/theme/metrics.h"

namespace quorvel {

TabScroll::TabScroll(std::function<void()> onRefresh) : refresh(std::move(onRefresh)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_vexpand(true);
  box.set_margin_start(metrics::tabSide);
  box.set_margin_end(metrics::tabSide);
  box.set_margin_top(metrics::tabTop);
  box.set_margin_bottom(metrics::tabBottom);
  add(box);
  // Reads the member at the time of the pull: setOnRefresh may come later.
  pullToRefresh(*this, [this] {
    if (refresh) refresh();
  });
}

bool TabScroll::on_key_press_event(GdkEventKey* event) {
  // F5 is taken only when a callback is set; otherwise the scrolled window handles the key.
  if (event->keyval == GDK_KEY_F5 && refresh) {
    refresh();
    return true;
  }
  return Gtk::ScrolledWindow::on_key_press_event(event);
}

}  // namespace quorvel
