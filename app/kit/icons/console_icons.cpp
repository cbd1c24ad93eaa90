/*
 * Draws the console's icons with Cairo. Each function wraps a callback in Icon::drawn that calls
 * grid for the size, sets the pen colour and width, and strokes fixed points on the 24-unit grid.
 * money instead lays out a text glyph with Pango at nine tenths of the size, without grid, and
 * centres it by its measured pixels.
 */
#include "kit/icons/console_icons.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "kit/icons/glyphs.h"

namespace quorvel::console_icons {

using glyphs::grid;
using glyphs::pen;

Icon person() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_arc(cr, 12, 8, 4, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The shoulders are one curve whose control points at height 14.5 lift it between its ends.
    cairo_move_to(cr, 4.5, 20.5);
    cairo_curve_to(cr, 5, 14.5, 19, 14.5, 19.5, 20.5);
    cairo_stroke(cr);
  });
}

Icon blocked() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_arc(cr, 12, 12, 8.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The bar's ends lie about 8.49 from the centre (6√2), just inside the ring of radius 8.5.
    cairo_move_to(cr, 6, 6);
    cairo_line_to(cr, 18, 18);
    cairo_stroke(cr);
  });
}

Icon clock() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_arc(cr, 12, 12, 9, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 7);
    cairo_line_to(cr, 12, 12);
    cairo_line_to(cr, 15.5, 14);
    cairo_stroke(cr);
  });
}

Icon receipt() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    // A sheet with a folded top right corner and three lines of text.
    cairo_move_to(cr, 14, 3);
    cairo_line_to(cr, 6, 3);
    cairo_line_to(cr, 6, 21);
    cairo_line_to(cr, 18.5, 21);
    cairo_line_to(cr, 18.5, 7.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
    // close_path ran from (18.5, 7.5) back to (14, 3), cutting the corner off the outline; this
    // path draws the fold's two inner edges.
    cairo_move_to(cr, 14, 3);
    cairo_line_to(cr, 14, 7.5);
    cairo_line_to(cr, 18.5, 7.5);
    cairo_stroke(cr);
    for (double y : {11.5, 14.5, 17.5}) {
      cairo_move_to(cr, 9, y);
      cairo_line_to(cr, 15.5, y);
    }
    // The loop only adds sub-paths, so one stroke draws all three lines.
    cairo_stroke(cr);
  });
}

namespace {
Icon chevronVertical(bool down) {
  return Icon::drawn([down](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2.2);
    // The two chevrons mirror each other about y = 12: down puts the tip 3.5 below it and the ends
    // 2.5 above, up the reverse.
    double tip = down ? 15.5 : 8.5, ends = down ? 9.5 : 14.5;
    cairo_move_to(cr, 6, ends);
    cairo_line_to(cr, 12, tip);
    cairo_line_to(cr, 18, ends);
    cairo_stroke(cr);
  });
}
}  // namespace

Icon expand() { return chevronVertical(true); }
Icon collapse() { return chevronVertical(false); }

Icon online() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    glyphs::fan(cr);
  });
}

Icon growth() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 2);
    cairo_move_to(cr, 3, 18);
    cairo_line_to(cr, 9, 12);
    cairo_line_to(cr, 13, 15.5);
    cairo_line_to(cr, 20.5, 7);
    cairo_stroke(cr);
    cairo_move_to(cr, 15, 6.5);
    cairo_line_to(cr, 20.5, 7);
    cairo_line_to(cr, 21, 12.5);
    cairo_stroke(cr);
  });
}

Icon money() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& color) {
    PangoLayout* l = pango_cairo_create_layout(cr);
    pango_layout_set_text(l, "₽", -1);
    QvTheme::body(size * 0.9, 800, color).applyTo(l);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(l, &w, &h);
    color.setSource(cr);
    // Centred in the cell: at size 24 a glyph 14 wide starts at x = 5.
    cairo_move_to(cr, (size - w) / 2, (size - h) / 2);
    pango_cairo_show_layout(cr, l);
    g_object_unref(l);
  });
}

}  // namespace quorvel::console_icons
