/*
 * A row with a grey label that takes the spare width at the left and a bold value packed at the
 * end and right-aligned, so values line up at the right edge.
 */
#include "features/admin/pair_row.h"

#include "features/admin/admin_pieces.h"
#include "kit/theme/text_roles.h"

namespace quorvel::admin {

Pair::Pair(const std::string& label, const std::string& value) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_name("admin-pair");
  prepareLabel(name, label, text_roles::secondary(), false);
  prepareLabel(shown, value, QvTheme::body(13, 700), false);
  shown.set_xalign(1);
  pack_start(name, Gtk::PACK_EXPAND_WIDGET);
  pack_end(shown, Gtk::PACK_SHRINK);
}

}  // namespace quorvel::admin
