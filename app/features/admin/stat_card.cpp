/*
 * A card showing one count as a heading in its colour above a caption. It expands horizontally,
 * and its accessible name reads "caption: value", for example "Новые: 3".
 */
#include "features/admin/stat_card.h"

#include <atkmm/object.h>

#include "features/admin/admin_pieces.h"
#include "kit/theme/text_roles.h"

namespace quorvel::admin {

Stat::Stat(const std::string& caption, long long value, Color color) : GlassCard(Insets::all(14)) {
  set_name("admin-stat");
  set_hexpand(true);
  prepareLabel(number, std::to_string(value), QvTheme::heading(22, color), false);
  prepareLabel(captionLabel, caption, text_roles::caption(), false);
  column.pack_start(number, Gtk::PACK_SHRINK);
  column.pack_start(captionLabel, Gtk::PACK_SHRINK);
  setChild(column);
  get_accessible()->set_name(caption + ": " + std::to_string(value));
}

}  // namespace quorvel::admin
