#include "kit/widgets/spinner.h"

#include <cmath>

namespace quorvel {

ProgressSpinner::ProgressSpinner(double d, double stroke, Color c, std::optional<Color> bg)
    : diameter(d), strokeWidth(stroke), color(c), background(bg), turn(*this, 1400, curves::linear) {
  set_has_window(false);
  int side = int(std::ceil(diameter));
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  turn.repeat();
}

void ProgressSpinner::setColor(Color c) {
  color = c;
  queue_draw();
}

bool ProgressSpinner::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double w = get_allocated_width(), h = get_allocated_height();
  double cx = w / 2, cy = h / 2, r = (diameter - strokeWidth) / 2;
  if (background) {
    background->setSource(cr);
    cairo_arc(cr, cx, cy, diameter / 2 + strokeWidth * 2, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // One turn per period; the arc breathes between a quarter and most of the
  // circle so the motion reads as progress, not as a static ring.
  double v = turn.value();
  double start = -M_PI / 2 + v * 2 * M_PI * 2;
  double sweep = M_PI * (0.35 + 1.05 * std::pow(std::sin(M_PI * v), 2));
  color.setSource(cr);
  cairo_set_line_width(cr, strokeWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, cx, cy, r, start, start + sweep);
  cairo_stroke(cr);
  return true;
}

}  // namespace quorvel
