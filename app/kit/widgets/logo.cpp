#include "kit/widgets/logo.h"

#include <cmath>

#include "kit/widgets/paint.h"

namespace quorvel {

void QvLogoPainter::paint(cairo_t* cr, double size) const {
  if (size <= 0) return;
  cairo_save(cr);
  // Work in hundredths of the width.
  double u = size / 100;
  cairo_scale(cr, u, u);

  auto radial = [](double cx, double cy, double r, Color from, Color to) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(p, 1, to.r, to.g, to.b, to.a);
    return p;
  };
  auto linear = [](double x0, double y0, double x1, double y1, Color from, Color to) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(p, 1, to.r, to.g, to.b, to.a);
    return p;
  };
  auto fillWith = [cr](cairo_pattern_t* p) {
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  };

  // 1. Tile: radial gradient centred at alignment (-0.4, -0.6), radius 1.4 of
  //    the side.
  paint::roundedRect(cr, 0, 0, 100, 100, 23);
  fillWith(radial(50 - 0.4 * 50, 50 - 0.6 * 50, 140, Color::argb(0xFF1E2947), Color::argb(0xFF070B14)));

  // 2. Outer ring, Success (left) to Accent (right) across its square.
  cairo_arc(cr, 50, 50, 33.5, 0, 2 * M_PI);
  cairo_set_line_width(cr, 4.5);
  cairo_pattern_t* ring = linear(50 - 33.5, 50, 50 + 33.5, 50, palette::success, palette::accent);
  cairo_set_source(cr, ring);
  cairo_stroke(cr);
  cairo_pattern_destroy(ring);

  // 3. Bezel, top-left to bottom-right.
  cairo_arc(cr, 50, 50, 27.5, 0, 2 * M_PI);
  fillWith(linear(50 - 27.5, 50 - 27.5, 50 + 27.5, 50 + 27.5, Color::argb(0xFF5A6479), Color::argb(0xFF12161F)));

  // 4. Face: radial gradient at alignment (-0.24, -0.36) of its square,
  //    radius 0.7 of the square's side.
  cairo_arc(cr, 50, 50, 22, 0, 2 * M_PI);
  fillWith(radial(50 - 0.24 * 22, 50 - 0.36 * 22, 0.7 * 44, Color::argb(0xFF2E3957), Color::argb(0xFF111726)));

  // 5. Power sign with round caps; the arc leaves a 1.5 rad gap at the top.
  palette::success.setSource(cr);
  cairo_set_line_width(cr, 4.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 50, 37.5);
  cairo_line_to(cr, 50, 48.5);
  cairo_stroke(cr);
  double start = -M_PI / 2 + 0.75;
  cairo_new_sub_path(cr);
  cairo_arc(cr, 50, 51.2, 11.6, start, start + 2 * M_PI - 1.5);
  cairo_stroke(cr);

  cairo_restore(cr);
}

// -------------------------------------------------------------------- QvLogo

QvLogo::QvLogo(double size, bool g) : side(size), glow(g) {
  set_has_window(false);
  int s = int(std::ceil(side));
  set_size_request(s, s);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void QvLogo::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  if (!glow) return;
  // The glow reaches beyond the square; widen the area this widget may
  // draw in without changing its layout size.
  int ext = int(paint::shadowExtent(0.4 * side) + 0.1 * side) + 1;
  Gtk::Allocation clip = allocation;
  clip.set_x(allocation.get_x() - ext);
  clip.set_y(allocation.get_y() - ext);
  clip.set_width(allocation.get_width() + 2 * ext);
  clip.set_height(allocation.get_height() + 2 * ext);
  set_clip(clip);
}

bool QvLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double x = std::floor((get_allocated_width() - side) / 2), y = std::floor((get_allocated_height() - side) / 2);
  if (glow) {
    paint::boxShadow(cr, x, y, side, side, 0.23 * side, palette::violet.withOpacity(0.35), 0, 0.1 * side,
                     0.4 * side);
    paint::roundedRect(cr, x, y, side, side, 0.23 * side);
    cairo_clip(cr);
  }
  cairo_translate(cr, x, y);
  QvLogoPainter().paint(cr, side);
  return true;
}

}  // namespace quorvel
