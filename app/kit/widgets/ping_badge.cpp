/*
 * Maps an optional ping to a palette colour and a text. A PingBadge shows either a spinner or a
 * pill with that text and colour.
 */
#include "kit/widgets/ping_badge.h"

namespace quorvel {

Color pingColor(std::optional<int> pingMs) {
  if (!pingMs) return palette::mutedText;
  if (*pingMs < 80) return palette::success;
  if (*pingMs < 180) return palette::warning;
  return palette::danger;
}

std::string pingText(std::optional<int> pingMs) {
  if (!pingMs) return "—";
  return std::to_string(*pingMs) + " мс";
}

PingBadge::PingBadge(std::optional<int> pingMs, bool m)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), spinner(10, 1.6, palette::mutedText), pill(metrics::pingPill) {
  set_name("ping-badge");
  set_valign(Gtk::ALIGN_CENTER);
  pill.dotView().set_name("ping-dot");
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&spinner, &pill}) {
    // Kept out of show_all, so only set() decides which of the two is visible.
    w->set_no_show_all(true);
    pack_start(*w, false, false);
  }
  set(pingMs, m);
}

void PingBadge::set(std::optional<int> pingMs, bool m) {
  ping = pingMs;
  measuring = m;
  // A known ping is shown even while measuring; 95 ms gives Warning and "95 мс".
  bool spin = measuring && !ping;
  spinner.set_visible(spin);
  pill.set_visible(!spin);
  pill.setText(pingText(ping));
  pill.setLook(pingColor(ping));
}

}  // namespace quorvel
