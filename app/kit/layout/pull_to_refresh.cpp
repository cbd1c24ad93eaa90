/*
 * Connects a scrolled window's edge-overshot signal to a callback that runs only for the top edge.
 */
#include "kit/layout/pull_to_refresh.h"

namespace quorvel {

void pullToRefresh(Gtk::ScrolledWindow& scroll, std::function<void()> refresh) {
  scroll.signal_edge_overshot().connect([refresh = std::move(refresh)](Gtk::PositionType pos) {
    if (pos == Gtk::POS_TOP && refresh) refresh();
  });
}

}  // namespace quorvel
