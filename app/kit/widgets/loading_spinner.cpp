/*
 * Packs a ProgressSpinner(28, 2.6, accent) into a vertical box named "loading", with 24 px margins
 * above and below.
 */
#include "kit/widgets/loading_spinner.h"

namespace quorvel {

LoadingSpinner::LoadingSpinner() : Gtk::Box(Gtk::ORIENTATION_VERTICAL), spinner(28, 2.6, palette::accent) {
  set_name("loading");
  spinner.set_halign(Gtk::ALIGN_CENTER);
  spinner.set_valign(Gtk::ALIGN_CENTER);
  set_margin_top(24);
  set_margin_bottom(24);
  // PACK_EXPAND_WIDGET gives the spinner's slot the box's spare height, and the spinner's centre
  // alignment keeps it in the middle of that slot.
  pack_start(spinner, Gtk::PACK_EXPAND_WIDGET);
  get_accessible()->set_name("Загрузка");
}

}  // namespace quorvel
