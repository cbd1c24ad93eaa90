/*
 * Shared helpers set a 24-unit grid, a round-capped pen and filled dots. Each icon function hands
 * Icon::drawn a lambda that calls grid first, then pen (or setSource for the fill-only star), and
 * then builds and strokes paths in grid units. Cairo reads line width in user space at stroke
 * time, so widths scale with the icon: at size 48, a pen of 2.2 strokes 4.4 pixels wide.
 */
#include "kit/icons/glyphs.h"

#include <cairo.h>

#include <cmath>

namespace quorvel::glyphs {

// Size 36 gives a factor of 1.5, so the grid's far corner (24, 24) lands on (36, 36). The scale
// multiplies into the current matrix.
void grid(cairo_t* cr, double size) { cairo_scale(cr, size / 24.0, size / 24.0); }

void pen(cairo_t* cr, const Color& c, double width) {
  c.setSource(cr);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// new_sub_path stops cairo_arc from joining the circle to an existing current point with a
// straight line. The fill then uses the current source and clears the whole path.
void dot(cairo_t* cr, double x, double y, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  cairo_fill(cr);
}

void fan(cairo_t* cr) {
  // Arcs from 1.25π to 1.75π around (12, 20) open upward, since y grows downward. The outer radius
  // of 14 reaches y = 6.
  for (double r : {14.0, 9.5, 5.0}) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 12, 20, r, 1.25 * M_PI, 1.75 * M_PI);
    cairo_stroke(cr);
  }
  dot(cr, 12, 19.5, 1.6);
}

Icon back() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2.2);
    cairo_move_to(cr, 19.5, 12);
    cairo_line_to(cr, 4.5, 12);
    cairo_move_to(cr, 10.5, 5.5);
    cairo_line_to(cr, 4, 12);
    cairo_line_to(cr, 10.5, 18.5);
    cairo_stroke(cr);
  });
}

Icon chevron() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2.2);
    cairo_move_to(cr, 9.5, 6);
    cairo_line_to(cr, 15.5, 12);
    cairo_line_to(cr, 9.5, 18);
    cairo_stroke(cr);
  });
}

Icon search() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2.2);
    // The handle starts about 6.8 from the lens centre (4.8 × √2), inside the 2.2-wide stroke of
    // the 6.5 ring, so the two join.
    cairo_arc(cr, 10.5, 10.5, 6.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 15.3, 15.3);
    cairo_line_to(cr, 20.5, 20.5);
    cairo_stroke(cr);
  });
}

Icon error() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_arc(cr, 12, 12, 9.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 7);
    cairo_line_to(cr, 12, 13);
    cairo_stroke(cr);
    dot(cr, 12, 16.6, 1.3);
  });
}

Icon info() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_arc(cr, 12, 12, 9.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    // This uses the same ring as error with bar and dot swapped: the dot is high and the bar is
    // low (11 to 17).
    cairo_move_to(cr, 12, 11);
    cairo_line_to(cr, 12, 17);
    cairo_stroke(cr);
    dot(cr, 12, 7.4, 1.3);
  });
}

Icon check() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2.6);
    cairo_move_to(cr, 5, 12.5);
    cairo_line_to(cr, 10, 17.5);
    cairo_line_to(cr, 19, 7);
    cairo_stroke(cr);
  });
}

namespace {
void star(cairo_t* cr, double cx, double cy, double r) {
  // Four points joined by curves pulled in towards the middle.
  cairo_move_to(cr, cx, cy - r);
  // Both control points of each curve sit 0.15 r from the centre on the diagonal. With r = 8.5
  // that is 1.275 out, which pulls each edge inward.
  cairo_curve_to(cr, cx + r * 0.15, cy - r * 0.15, cx + r * 0.15, cy - r * 0.15, cx + r, cy);
  cairo_curve_to(cr, cx + r * 0.15, cy + r * 0.15, cx + r * 0.15, cy + r * 0.15, cx, cy + r);
  cairo_curve_to(cr, cx - r * 0.15, cy + r * 0.15, cx - r * 0.15, cy + r * 0.15, cx - r, cy);
  cairo_curve_to(cr, cx - r * 0.15, cy - r * 0.15, cx - r * 0.15, cy - r * 0.15, cx, cy - r);
  cairo_close_path(cr);
  cairo_fill(cr);
}
}  // namespace

Icon sparkle() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    c.setSource(cr);
    star(cr, 10, 13, 8.5);
    star(cr, 18.5, 5.5, 3.5);
  });
}

Icon sync() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    // There are two 0.8π arcs, one over the top from 1.05π to 1.85π and one underneath from 0.05π
    // to 0.85π. Each arrow head sits at its arc's clockwise end, near (18.7, 8.6) and (5.3, 15.4).
    cairo_arc(cr, 12, 12, 7.5, M_PI * 1.05, M_PI * 1.85);
    cairo_stroke(cr);
    cairo_move_to(cr, 17.2, 3.8);
    cairo_line_to(cr, 18.6, 7.7);
    cairo_line_to(cr, 14.6, 8.6);
    cairo_stroke(cr);
    cairo_arc(cr, 12, 12, 7.5, M_PI * 0.05, M_PI * 0.85);
    cairo_stroke(cr);
    cairo_move_to(cr, 6.8, 20.2);
    cairo_line_to(cr, 5.4, 16.3);
    cairo_line_to(cr, 9.4, 15.4);
    cairo_stroke(cr);
  });
}

Icon checkCircle() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_arc(cr, 12, 12, 9.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 7.8, 12.3);
    cairo_line_to(cr, 10.8, 15.2);
    cairo_line_to(cr, 16.3, 9.2);
    cairo_stroke(cr);
  });
}

Icon crossCircle() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_arc(cr, 12, 12, 9.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 8.8, 8.8);
    cairo_line_to(cr, 15.2, 15.2);
    cairo_move_to(cr, 15.2, 8.8);
    cairo_line_to(cr, 8.8, 15.2);
    cairo_stroke(cr);
  });
}

}  // namespace quorvel::glyphs
