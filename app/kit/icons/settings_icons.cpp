/*
 * Twelve settings icons follow the same recipe: scale to the 24-unit grid, set the colour (most
 * with the round pen), then build and stroke or fill paths, with paint::roundedRect supplying
 * rounded boxes. TileIcon wraps any Icon in a fixed 38-unit widget. Its constructor fixes the
 * size, and each draw paints a 13 % tint box in the row's colour, then the icon in full colour on
 * top.
 */
#include "kit/icons/settings_icons.h"

#include <cairo.h>

#include <cmath>

#include "kit/icons/glyphs.h"
#include "kit/widgets/paint.h"

namespace quorvel::settings_icons {

using glyphs::dot;
using glyphs::grid;
using glyphs::pen;

Icon schoolCap() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    cairo_move_to(cr, 2, 9.5);
    cairo_line_to(cr, 12, 4.5);
    cairo_line_to(cr, 22, 9.5);
    cairo_line_to(cr, 12, 14.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 6, 11.8);
    cairo_line_to(cr, 6, 16.5);
    cairo_curve_to(cr, 9, 19.5, 15, 19.5, 18, 16.5);
    cairo_line_to(cr, 18, 11.8);
    cairo_stroke(cr);
    // The tassel hangs just inside the board's right tip, at x = 21.
    cairo_move_to(cr, 21, 10);
    cairo_line_to(cr, 21, 15.5);
    cairo_stroke(cr);
  });
}

Icon supportAgent() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    cairo_arc(cr, 12, 11, 5, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The headset's band and ear pieces.
    cairo_arc(cr, 12, 11, 8, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    // The ear pieces span 2.8 to 5.4 and 18.6 to 21.2, centred on 4.1 and 19.9, near the band's
    // ends at 12 ± 8. Each rounded path is filled in the pen's colour.
    paint::roundedRect(cr, 2.8, 10, 2.6, 5, 1.2);
    cairo_fill(cr);
    paint::roundedRect(cr, 18.6, 10, 2.6, 5, 1.2);
    cairo_fill(cr);
    // The microphone arm leaves the right ear piece's lower end (10 + 5 = 15) and curves in under
    // the face.
    cairo_move_to(cr, 19.9, 15);
    cairo_curve_to(cr, 19.9, 18, 17, 18.5, 14, 18.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 5, 22);
    cairo_curve_to(cr, 6, 18.5, 8.5, 17.5, 12, 17.5);
    cairo_stroke(cr);
  });
}

Icon giftCard() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    paint::roundedRect(cr, 3, 8, 18, 13, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, 3, 12);
    cairo_line_to(cr, 21, 12);
    cairo_move_to(cr, 12, 8);
    cairo_line_to(cr, 12, 21);
    cairo_stroke(cr);
    // Two bow loops leave the ribbon's top at (12, 8) and curve back down to the lid, one on each
    // side.
    cairo_move_to(cr, 12, 8);
    cairo_curve_to(cr, 9, 3, 5.5, 5, 7.5, 8);
    cairo_move_to(cr, 12, 8);
    cairo_curve_to(cr, 15, 3, 18.5, 5, 16.5, 8);
    cairo_stroke(cr);
  });
}

Icon globe() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    // This globe is plainer than screen_icons::globe: radius 9, one meridian ellipse restored
    // before stroking so the pen stays even, and only the equator.
    cairo_arc(cr, 12, 12, 9, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 12, 12);
    cairo_scale(cr, 0.45, 1);
    cairo_arc(cr, 0, 0, 9, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 3, 12);
    cairo_line_to(cr, 21, 12);
    cairo_stroke(cr);
  });
}

Icon group() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    cairo_arc(cr, 9, 8, 3.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 2.5, 20);
    cairo_curve_to(cr, 3, 15, 15, 15, 15.5, 20);
    cairo_stroke(cr);
    // The second person is only the right half of a head (−π/2 to π/2) and one shoulder, so they
    // read as standing behind the first.
    cairo_arc(cr, 16.5, 7.5, 2.8, -M_PI / 2, M_PI / 2);
    cairo_stroke(cr);
    cairo_move_to(cr, 17.5, 14.5);
    cairo_curve_to(cr, 20, 15, 21.5, 17, 21.5, 20);
    cairo_stroke(cr);
  });
}

Icon adminShield() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    cairo_move_to(cr, 12, 2.5);
    cairo_line_to(cr, 20, 5.5);
    cairo_curve_to(cr, 20, 13, 17, 18.5, 12, 21.5);
    cairo_curve_to(cr, 7, 18.5, 4, 13, 4, 5.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_arc(cr, 12, 10, 2.3, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 8.3, 16.2);
    cairo_curve_to(cr, 9.5, 13.8, 14.5, 13.8, 15.7, 16.2);
    cairo_stroke(cr);
  });
}

Icon logout() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    cairo_move_to(cr, 10, 3.5);
    cairo_line_to(cr, 5, 3.5);
    cairo_line_to(cr, 5, 20.5);
    cairo_line_to(cr, 10, 20.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 10, 12);
    cairo_line_to(cr, 20.5, 12);
    cairo_move_to(cr, 16.5, 8);
    cairo_line_to(cr, 20.5, 12);
    cairo_line_to(cr, 16.5, 16);
    cairo_stroke(cr);
  });
}

Icon appsGrid() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    // This icon is fill only, so the colour is set without a pen. Squares of 6.5 at 4 and 13.5
    // leave 4 at each edge (24 − 20) and a gap of 3 between them (13.5 − 10.5).
    c.setSource(cr);
    for (double x : {4.0, 13.5})
      for (double y : {4.0, 13.5}) {
        paint::roundedRect(cr, x, y, 6.5, 6.5, 1.6);
        cairo_fill(cr);
      }
  });
}

Icon padlock() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    paint::roundedRect(cr, 5, 10.5, 14, 10.5, 2.2);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 10.5);
    cairo_line_to(cr, 8, 7.5);
    // The arc starts at (8, 7.5), which is already the current point, so the left leg runs into
    // the shackle without a kink. It ends at (16, 7.5), above the right leg.
    cairo_arc(cr, 12, 7.5, 4, M_PI, 2 * M_PI);
    cairo_line_to(cr, 16, 10.5);
    cairo_stroke(cr);
    dot(cr, 12, 15.5, 1.5);
  });
}

Icon checklist() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.9);
    // The three text lines are separate sub-paths stroked together. The first two items get ticks
    // and the last only a dot.
    for (double y : {6.0, 12.0, 18.0}) {
      cairo_move_to(cr, 11, y);
      cairo_line_to(cr, 21, y);
    }
    cairo_stroke(cr);
    cairo_move_to(cr, 3, 6);
    cairo_line_to(cr, 4.8, 7.8);
    cairo_line_to(cr, 8, 4.2);
    cairo_move_to(cr, 3, 12);
    cairo_line_to(cr, 4.8, 13.8);
    cairo_line_to(cr, 8, 10.2);
    cairo_stroke(cr);
    dot(cr, 5.5, 18, 1.5);
  });
}

Icon login() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    // The door frame, open on the left.
    cairo_move_to(cr, 13, 4);
    cairo_line_to(cr, 18, 4);
    // Control points 1.1 from each corner round the frame's corners to a radius of 2.
    cairo_curve_to(cr, 19.1, 4, 20, 4.9, 20, 6);
    cairo_line_to(cr, 20, 18);
    cairo_curve_to(cr, 20, 19.1, 19.1, 20, 18, 20);
    cairo_line_to(cr, 13, 20);
    cairo_stroke(cr);
    // The arrow going in.
    cairo_move_to(cr, 3.5, 12);
    cairo_line_to(cr, 14.5, 12);
    cairo_stroke(cr);
    cairo_move_to(cr, 10.5, 8);
    cairo_line_to(cr, 14.5, 12);
    cairo_line_to(cr, 10.5, 16);
    cairo_stroke(cr);
  });
}

Icon bell() {
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    grid(cr, size);
    pen(cr, c, 1.8);
    cairo_move_to(cr, 5, 17);
    cairo_line_to(cr, 19, 17);
    cairo_curve_to(cr, 17.6, 15.6, 17.3, 14, 17.3, 11.5);
    cairo_curve_to(cr, 17.3, 7.8, 15, 5.2, 12, 5.2);
    cairo_curve_to(cr, 9, 5.2, 6.7, 7.8, 6.7, 11.5);
    cairo_curve_to(cr, 6.7, 14, 6.4, 15.6, 5, 17);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 3);
    cairo_line_to(cr, 12, 5.2);
    cairo_stroke(cr);
    cairo_move_to(cr, 9.8, 19.6);
    cairo_curve_to(cr, 10.3, 20.8, 11.1, 21.3, 12, 21.3);
    cairo_curve_to(cr, 12.9, 21.3, 13.7, 20.8, 14.2, 19.6);
    cairo_stroke(cr);
  });
}

TileIcon::TileIcon(Icon i, Color c) : icon(std::move(i)), color(c) {
  // The fixed request matches the 38 × 38 box drawn in on_draw. Centring keeps a taller row from
  // stretching the tile.
  set_size_request(38, 38);
  set_valign(Gtk::ALIGN_CENTER);
}

bool TileIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  // The tint fills the whole tile. The icon is then placed at (9, 9) with 20, leaving 9 on every
  // side (9 + 20 + 9 = 38), and returning true marks the draw as handled.
  paint::roundedRect(cr, 0, 0, 38, 38, 11);
  color.withOpacity(0.13).setSource(cr);
  cairo_fill(cr);
  icon.paint(cr, 9, 9, 20, color);
  return true;
}

}  // namespace quorvel::settings_icons
