/*
 * Seven drawn icons use the shared grid, pen and dot helpers, and each lambda scales to the
 * 24-unit grid before drawing. All but the rosette set the pen and stroke paths. The crescent and
 * the rosette are built inside a pushed group, where a CLEAR operator cuts shapes out of that
 * layer alone before the group is painted onto the target.
 */
#include "kit/icons/screen_icons.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "kit/icons/glyphs.h"

namespace quorvel::screen_icons {

// Every drawing below is made on a 24 × 24 grid and scaled to the size.
using glyphs::dot;
using glyphs::grid;
using glyphs::pen;

Icon atSign() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_arc(cr, 12, 12, 3.6, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The outer loop ends in the tail that joins the inner ring.
    cairo_arc(cr, 12, 12, 9, 0.05 * M_PI, 2.0 * M_PI - 0.2);
    cairo_stroke(cr);
    // The tail runs down the inner ring's right edge (12 + 3.6 = 15.6) and curves out to (20.9,
    // 12.6), beside where the outer arc starts near (20.9, 13.4).
    cairo_move_to(cr, 15.6, 8.5);
    cairo_line_to(cr, 15.6, 13.6);
    cairo_curve_to(cr, 15.6, 16.4, 20.6, 16.4, 20.9, 12.6);
    cairo_stroke(cr);
  });
}

Icon tune() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    const double rows[3] = {6, 12, 18};
    const double knobs[3] = {15, 8, 13};
    for (int i = 0; i < 3; ++i) {
      double y = rows[i], k = knobs[i];
      cairo_move_to(cr, 3, y);
      // Each line stops at its knob's edge. For the middle row k = 8, so the segments run 3 to 5.6
      // and 10.4 to 21, and the 2.4-radius ring fills the gap.
      cairo_line_to(cr, k - 2.4, y);
      cairo_move_to(cr, k + 2.4, y);
      cairo_line_to(cr, 21, y);
      cairo_stroke(cr);
      // The stroke just before leaves no current point, so the ring is not joined to the line.
      cairo_arc(cr, k, y, 2.4, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
  });
}

Icon shieldMoon() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    cairo_move_to(cr, 12, 2.5);
    cairo_line_to(cr, 20, 5.5);
    cairo_line_to(cr, 20, 11.5);
    cairo_curve_to(cr, 20, 16.5, 16.5, 20, 12, 21.5);
    cairo_curve_to(cr, 7.5, 20, 4, 16.5, 4, 11.5);
    cairo_line_to(cr, 4, 5.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
    // Crescent: a disc with a second disc taken out of it.
    cairo_push_group(cr);
    c.setSource(cr);
    dot(cr, 12, 12, 4.4);
    // Inside the group, CLEAR erases only the group's own pixels; on the target it would also wipe
    // the shield outline. The push saved the graphics state, so after the pop the earlier operator
    // composites the crescent.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    dot(cr, 14.3, 10.3, 3.6);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  });
}

Icon update() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    // The arc from −0.35π to 1.35π leaves a 0.3π gap centred on the top, and the arrow head sits
    // there.
    cairo_arc(cr, 12, 12, 8.5, -0.35 * M_PI, 1.35 * M_PI);
    cairo_stroke(cr);
    // Arrow head at the open end of the circle.
    cairo_move_to(cr, 16.2, 2.6);
    cairo_line_to(cr, 17.2, 5.1);
    cairo_line_to(cr, 14.5, 5.9);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 7.5);
    cairo_line_to(cr, 12, 15.5);
    cairo_move_to(cr, 8.8, 12.5);
    cairo_line_to(cr, 12, 15.7);
    cairo_line_to(cr, 15.2, 12.5);
    cairo_stroke(cr);
  });
}

Icon megaphone() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    cairo_move_to(cr, 3.5, 9.5);
    cairo_line_to(cr, 3.5, 14.5);
    cairo_line_to(cr, 7.5, 14.5);
    cairo_line_to(cr, 17.5, 19.5);
    cairo_line_to(cr, 17.5, 4.5);
    cairo_line_to(cr, 7.5, 9.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 7.5, 14.5);
    cairo_line_to(cr, 9, 20);
    cairo_stroke(cr);
    cairo_move_to(cr, 20.5, 10);
    cairo_line_to(cr, 20.5, 14);
    cairo_stroke(cr);
  });
}

Icon globe() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    cairo_arc(cr, 12, 12, 9.2, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 12, 12);
    cairo_scale(cr, 0.45, 1);
    cairo_arc(cr, 0, 0, 9.2, 0, 2 * M_PI);
    // Restoring before the stroke strokes the squeezed ellipse (4.14 wide each side) with an even
    // 1.8 pen, not one squashed to 0.45 across.
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 2.8, 12);
    cairo_line_to(cr, 21.2, 12);
    cairo_move_to(cr, 4.3, 7.2);
    cairo_line_to(cr, 19.7, 7.2);
    cairo_move_to(cr, 4.3, 16.8);
    cairo_line_to(cr, 19.7, 16.8);
    cairo_stroke(cr);
  });
}

Icon verified() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    // A twelve-point rosette, filled, with the tick cut out of it.
    cairo_push_group(cr);
    c.setSource(cr);
    const int points = 12;
    // i runs from 0 to 24, giving 25 vertices 15° apart starting at the top. Even ones are tips at
    // 10.5 and odd ones are notches at 8.6; i = 24 lands back on the first tip.
    for (int i = 0; i <= 2 * points; ++i) {
      double a = M_PI * i / points - M_PI / 2;
      double r = (i % 2 == 0) ? 10.5 : 8.6;
      double x = 12 + r * std::cos(a), y = 12 + r * std::sin(a);
      if (i == 0) cairo_move_to(cr, x, y);
      else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // No pen was set, so the tick sets its own width and caps. With CLEAR, it cuts through the
    // filled rosette inside the group.
    cairo_set_line_width(cr, 2.3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 7.8, 12.2);
    cairo_line_to(cr, 10.7, 15);
    cairo_line_to(cr, 16.3, 9.2);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  });
}

}  // namespace quorvel::screen_icons
