/*
 * Draws a round mark centred in its allocation: a filled disc with a white dot when chosen, and a
 * 2 px ring in the strong border colour otherwise. set redraws only when the state or colour
 * changes.
 */
#include "kit/controls/radio_mark.h"

#include <cmath>

namespace quorvel {

RadioMark::RadioMark(double s, Color c) : size(s), color(c) {
  // Rounding up keeps a fractional size, such as 17.5, from being clipped.
  set_size_request(int(std::ceil(size)), int(std::ceil(size)));
  set_valign(Gtk::ALIGN_CENTER);
}

void RadioMark::set(bool selected, Color c) {
  if (selected == on && c == color) return;
  on = selected;
  color = c;
  queue_draw();
}

bool RadioMark::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  double r = size / 2.0;
  if (on) {
    // A filled disc with a white dot, like a chosen radio button.
    color.setSource(cr);
    cairo_arc(cr, cx, cy, r - 1, 0, 2 * M_PI);
    cairo_fill(cr);
    palette::white.setSource(cr);
    // The dot is 36% of the radius, which is 3.6 px for size 20.
    cairo_arc(cr, cx, cy, r * 0.36, 0, 2 * M_PI);
    cairo_fill(cr);
  } else {
    palette::strongBorder.setSource(cr);
    cairo_set_line_width(cr, 2);
    // The ring sits at radius r - 1.5 and is 2 px wide, so its outer edge is at r - 0.5. For size
    // 20 the ring is at 8.5 and its outer edge at 9.5, inside the widget.
    cairo_arc(cr, cx, cy, r - 1.5, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  return true;
}

}  // namespace quorvel
