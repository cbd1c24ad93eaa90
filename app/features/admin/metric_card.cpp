#include "features/admin/metric_card.h"

#include <atkmm/object.h>

#include "features/admin/admin_pieces.h"
#include "kit/theme/text_roles.h"

namespace quorvel::admin {

MetricCard::MetricCard(Icon i, Color color, const std::string& v, const std::string& c)
    : GlassCard(Insets::all(14)), tint(color), icon(std::move(i), 20, color) {
  set_name("admin-metric");
  icon.set_halign(Gtk::ALIGN_START);
  prepareLabel(value, v, QvTheme::body(19, 800), false);
  prepareLabel(caption, c, text_roles::caption(), false);
  column.pack_start(icon, Gtk::PACK_SHRINK);
  column.pack_start(value, Gtk::PACK_SHRINK);
  column.pack_start(caption, Gtk::PACK_SHRINK);
  setChild(column);
  get_accessible()->set_name(v + " " + c);
}

}  // namespace quorvel::admin
