/*
 * Icon wraps a painter callback. paint saves the Cairo state, moves the origin to the target
 * square and restores the state afterwards. Painters therefore draw in local 0..size coordinates,
 * and any line settings or transforms they set stay inside that call. The icons namespace builds
 * each kit icon as such a painter, with every coordinate a fraction of the side and every line
 * width at least 1 px. IconView centres one icon in its allocation and redraws when the icon or
 * colour changes.
 */
#include "kit/widgets/icons.h"

#include <cairo.h>

#include <cmath>

#include "kit/icons/glyphs.h"

namespace quorvel {

Icon Icon::drawn(Painter painter) {
  Icon i;
  i.painter = std::move(painter);
  return i;
}

void Icon::paint(cairo_t* cr, double x, double y, double size, const Color& color) const {
  // A zero or negative size draws nothing. An empty Icon only translates and restores.
  if (size <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (painter) painter(cr, size, color);
  cairo_restore(cr);
}

namespace icons {

namespace {
// Strokes the path drawn so far with the icons' round pen.
void stroke(cairo_t* cr, const Color& c, double width) {
  glyphs::pen(cr, c, width);
  // Stroking clears the current path, so the next shape in the same painter starts fresh.
  cairo_stroke(cr);
}
}  // namespace

Icon minimize() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    cairo_move_to(cr, s * 0.22, s * 0.5);
    cairo_line_to(cr, s * 0.78, s * 0.5);
    // The line width scales with the size, with a floor of 1 px: size 24 gives 1.92, size 10 gives
    // 1.
    stroke(cr, c, std::max(1.0, s * 0.08));
  });
}

Icon maximize() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    double w = std::max(1.0, s * 0.08);
    cairo_rectangle(cr, s * 0.2, s * 0.2, s * 0.6, s * 0.6);
    stroke(cr, c, w);
  });
}

Icon restore() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    double w = std::max(1.0, s * 0.085);
    // The back square shows only where the front one does not cover it.
    cairo_move_to(cr, s * 0.36, s * 0.26);
    // This open path traces only the back square's top and right edges. Both ends stop 0.1 × size
    // short of the front square's edges at 0.36 and 0.64, leaving a gap around it.
    cairo_line_to(cr, s * 0.36, s * 0.12);
    cairo_line_to(cr, s * 0.88, s * 0.12);
    cairo_line_to(cr, s * 0.88, s * 0.64);
    cairo_line_to(cr, s * 0.74, s * 0.64);
    stroke(cr, c, w);
    cairo_rectangle(cr, s * 0.12, s * 0.36, s * 0.52, s * 0.52);
    stroke(cr, c, w);
  });
}

Icon close() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    cairo_move_to(cr, s * 0.25, s * 0.25);
    cairo_line_to(cr, s * 0.75, s * 0.75);
    cairo_move_to(cr, s * 0.75, s * 0.25);
    cairo_line_to(cr, s * 0.25, s * 0.75);
    stroke(cr, c, std::max(1.0, s * 0.08));
  });
}

Icon power() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    double w = std::max(1.0, s * 0.1);
    cairo_move_to(cr, s * 0.5, s * 0.12);
    cairo_line_to(cr, s * 0.5, s * 0.48);
    stroke(cr, c, w);
    // The arc starts 0.75 rad clockwise from the top and sweeps 2π − 1.5 rad, ending 0.75 rad on
    // the other side of the top. The 1.5 rad gap is therefore centred on the vertical bar.
    double start = -M_PI / 2 + 0.75;
    cairo_arc(cr, s * 0.5, s * 0.55, s * 0.34, start, start + 2 * M_PI - 1.5);
    stroke(cr, c, w);
  });
}

Icon copy() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    double w = std::max(1.0, s * 0.08), r = s * 0.08;
    // Adds a closed rounded square as its own sub-path, with corner radius r = 0.08 × size, going
    // clockwise from the top-right corner.
    auto rounded = [&](double x, double y, double side) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + side - r, y + r, r, -M_PI / 2, 0);
      cairo_arc(cr, x + side - r, y + side - r, r, 0, M_PI / 2);
      cairo_arc(cr, x + r, y + side - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
    };
    // The front sheet spans 0.34 to 0.84 of the side.
    rounded(s * 0.34, s * 0.34, s * 0.5);
    stroke(cr, c, w);
    // The sheet behind shows only where the front one does not cover it.
    cairo_move_to(cr, s * 0.24, s * 0.66);
    cairo_line_to(cr, s * 0.24, s * 0.24);
    cairo_line_to(cr, s * 0.66, s * 0.24);
    stroke(cr, c, w);
  });
}

Icon check() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    cairo_move_to(cr, s * 0.2, s * 0.52);
    cairo_line_to(cr, s * 0.42, s * 0.74);
    cairo_line_to(cr, s * 0.8, s * 0.3);
    stroke(cr, c, std::max(1.0, s * 0.1));
  });
}

}  // namespace icons

IconView::IconView(Icon i, double s, Color c) : icon(std::move(i)), size(s), tint(c) {
  // The request is rounded up to whole pixels.
  int px = int(std::ceil(size));
  set_size_request(px, px);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void IconView::setIcon(Icon i) {
  icon = std::move(i);
  queue_draw();
}

void IconView::setColor(Color c) {
  if (c == tint) return;
  tint = c;
  queue_draw();
}

bool IconView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  // The icon is centred, because the allocation may be larger than the requested square.
  icon.paint(cr->cobj(), (w - size) / 2, (h - size) / 2, size, tint);
  return true;
}

}  // namespace quorvel
