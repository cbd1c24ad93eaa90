/*
 * Eight drawn icons for the support screens share the grid, pen and dot helpers and the fan from
 * glyphs. Each lambda scales to the 24-unit grid, sets its colour, then strokes or fills paths in
 * grid units.
 */
#include "kit/icons/support_icons.h"

#include <cairo.h>

#include <array>
#include <cmath>

#include "kit/icons/glyphs.h"
#include "kit/widgets/paint.h"

namespace quorvel::support_icons {

using glyphs::dot;
using glyphs::grid;
using glyphs::pen;

Icon noNetwork() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    // fan uses the pen set just above. The slash is stroked after it, so it lies on top of the
    // arcs.
    glyphs::fan(cr);
    cairo_move_to(cr, 3.5, 3.5);
    cairo_line_to(cr, 20.5, 20.5);
    cairo_stroke(cr);
  });
}

Icon conversation() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    // The front bubble with its tail at the bottom left.
    paint::roundedRect(cr, 2.5, 4, 13.5, 10, 3);
    cairo_stroke(cr);
    cairo_move_to(cr, 6, 14);
    cairo_line_to(cr, 4.5, 17.5);
    cairo_line_to(cr, 9.5, 14);
    cairo_stroke(cr);
    // The answer behind it, tail at the bottom right.
    cairo_move_to(cr, 18.5, 8);
    cairo_line_to(cr, 19, 8);
    cairo_curve_to(cr, 20.5, 8, 21.5, 9, 21.5, 10.5);
    cairo_line_to(cr, 21.5, 15.5);
    cairo_curve_to(cr, 21.5, 17, 20.5, 18, 19, 18);
    cairo_line_to(cr, 18.5, 18);
    cairo_line_to(cr, 19.5, 21);
    cairo_line_to(cr, 15, 18);
    cairo_line_to(cr, 11.5, 18);
    cairo_curve_to(cr, 10.5, 18, 9.8, 17.5, 9.5, 16.8);
    cairo_stroke(cr);
  });
}

Icon picture() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    paint::roundedRect(cr, 3, 4.5, 18, 15, 3);
    cairo_stroke(cr);
    // The sun is filled in the pen colour, and the hill line then starts on a fresh path.
    dot(cr, 8.5, 9.5, 1.8);
    cairo_move_to(cr, 3.5, 17);
    cairo_line_to(cr, 9, 12.5);
    cairo_line_to(cr, 13, 16);
    cairo_line_to(cr, 16, 13.5);
    cairo_line_to(cr, 20.5, 17.5);
    cairo_stroke(cr);
  });
}

Icon send() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2.4);
    cairo_move_to(cr, 12, 19.5);
    cairo_line_to(cr, 12, 5);
    cairo_stroke(cr);
    cairo_move_to(cr, 5.5, 11);
    cairo_line_to(cr, 12, 4.5);
    cairo_line_to(cr, 18.5, 11);
    cairo_stroke(cr);
  });
}

Icon devices() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    paint::roundedRect(cr, 4, 5, 16, 11, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, 2, 19);
    cairo_line_to(cr, 22, 19);
    cairo_stroke(cr);
  });
}

Icon detach() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    // Two halves of a link pulled apart, with the break marks between them.
    cairo_move_to(cr, 10, 6.5);
    cairo_line_to(cr, 11.5, 5);
    cairo_curve_to(cr, 13.5, 3, 16.5, 3, 18.5, 5);
    cairo_curve_to(cr, 20.5, 7, 20.5, 10, 18.5, 12);
    cairo_line_to(cr, 17, 13.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 14, 17.5);
    cairo_line_to(cr, 12.5, 19);
    cairo_curve_to(cr, 10.5, 21, 7.5, 21, 5.5, 19);
    cairo_curve_to(cr, 3.5, 17, 3.5, 14, 5.5, 12);
    cairo_line_to(cr, 7, 10.5);
    cairo_stroke(cr);
    // Four short break marks sit two off the top-left corner and two off the bottom-right, each
    // stroked on its own.
    for (auto [x1, y1, x2, y2] : {std::array<double, 4>{3, 7, 5.5, 7.5}, {7, 3, 7.5, 5.5},
                                   {21, 17, 18.5, 16.5}, {17, 21, 16.5, 18.5}}) {
      cairo_move_to(cr, x1, y1);
      cairo_line_to(cr, x2, y2);
      cairo_stroke(cr);
    }
  });
}

Icon more() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    c.setSource(cr);
    // This icon is fill only, so the colour is set without a pen. It draws radius-2 dots 6.5
    // apart, centred on 12.
    for (double y : {5.5, 12.0, 18.5}) dot(cr, 12, y, 2);
  });
}

Icon refresh() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_new_sub_path(cr);
    // The arc covers all but 0.05π of the circle. The gap lies between 1.6π and 1.65π (the same
    // angle as −0.35π), just right of the top.
    cairo_arc(cr, 12, 12, 7.5, -0.35 * M_PI, 1.6 * M_PI);
    cairo_stroke(cr);
    // The arrow head at the open end, pointing along the turn.
    cairo_move_to(cr, 13.5, 2.5);
    cairo_line_to(cr, 17, 5);
    cairo_line_to(cr, 13.5, 8);
    cairo_stroke(cr);
  });
}

}  // namespace quorvel::support_icons
