/*
 * Paints an icon on a tinted rounded square, centred in whatever allocation the widget gets. The
 * colour and icon setters queue a redraw.
 */
#include "kit/widgets/icon_chip.h"

#include <cmath>

#include "kit/widgets/paint.h"

namespace quorvel {

IconChip::IconChip(Icon i, Color c, double s) : icon(std::move(i)), tint(c), size(s) {
  set_has_window(false);
  // The request is rounded up to whole pixels: size 30.5 asks for 31 × 31.
  int side = int(std::ceil(size));
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void IconChip::setColor(Color c) {
  if (c == tint) return;
  tint = c;
  queue_draw();
}

void IconChip::setIcon(Icon i) {
  icon = std::move(i);
  queue_draw();
}

bool IconChip::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double x = (get_allocated_width() - size) / 2, y = (get_allocated_height() - size) / 2;
  paint::roundedRect(cr, x, y, size, size, 0.3 * size);
  tint.withOpacity(0.13).setSource(cr);
  cairo_fill(cr);
  // The outline path is inset by half a pixel, so the 1 px stroke stays within the filled square.
  paint::roundedRect(cr, x + 0.5, y + 0.5, size - 1, size - 1, 0.3 * size - 0.5);
  tint.withOpacity(0.22).setSource(cr);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The icon takes 52 % of the side. In a 30 px chip that is 15.6 px, inset 7.2 px on each side.
  double iconSize = 0.52 * size;
  icon.paint(cr, x + (size - iconSize) / 2, y + (size - iconSize) / 2, iconSize, tint);
  return true;
}

}  // namespace quorvel
