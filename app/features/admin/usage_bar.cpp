/*
 * Builds one usage row from a ServerBar: the label and value text share the top row, and a thin
 * drawing area under them paints a rounded track in the border colour, then a rounded fill in the
 * tone's colour as wide as the fraction. The accessible name joins the label and the value.
 */
#include "features/admin/usage_bar.h"

#include <atkmm/object.h>

#include <algorithm>

#include "features/admin/admin_pieces.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/paint.h"

namespace quorvel::admin {

UsageBar::UsageBar(const ServerBar& bar) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), data(bar) {
  set_name("admin-usage-bar");
  Color c = toneColor(bar.tone);
  prepareLabel(name, bar.label, text_roles::secondary(), false);
  prepareLabel(value, bar.valueText, QvTheme::body(13, 700, c), false);
  value.set_xalign(1);
  top.pack_start(name, Gtk::PACK_EXPAND_WIDGET);
  top.pack_end(value, Gtk::PACK_SHRINK);
  track.set_size_request(-1, 6);
  // The handler reads the fraction from the stored copy in `data`, not from the constructor's
  // argument, so drawing still works after the caller's ServerBar is gone.
  track.signal_draw().connect([this, c](const Cairo::RefPtr<Cairo::Context>& context) {
    cairo_t* cr = context->cobj();
    double w = track.get_allocated_width(), h = track.get_allocated_height();
    palette::border.setSource(cr);
    paint::roundedRect(cr, 0, 0, w, h, h / 2);
    cairo_fill(cr);
    if (data.fraction > 0) {
      c.setSource(cr);
      // The fill is never narrower than its height, so a small fraction still shows a full rounded
      // cap. For example, w = 200, h = 6 and fraction 0.01 give max(6, 2) = 6.
      paint::roundedRect(cr, 0, 0, std::max(h, w * data.fraction), h, h / 2);
      cairo_fill(cr);
    }
    return true;
  });
  pack_start(top, Gtk::PACK_SHRINK);
  pack_start(track, Gtk::PACK_SHRINK);
  get_accessible()->set_name(bar.label + ": " + bar.valueText);
}

}  // namespace quorvel::admin
