#pragma once
// Icons the layout pieces and controls draw themselves (back arrow, chevron,
// search, notices), in the kit's Icon form.
#include "kit/widgets/icons.h"

namespace quorvel::glyphs {

Icon back();     // an arrow pointing left: closes the page
Icon chevron();  // "opens something" at the end of a row
Icon search();   // a magnifying glass
Icon error();    // a circle with an exclamation mark
Icon info();     // a circle with an "i"
Icon check();    // a tick
Icon sparkle();  // a four-pointed star with a small one: automatic, smart
Icon sync();     // two arrows turning round: reload
Icon checkCircle();  // a tick in a circle: done
Icon crossCircle();  // a cross in a circle: failed

// Shared drawing helpers for drawn icons on a 24 × 24 grid.
void grid(cairo_t* cr, double size);
void pen(cairo_t* cr, const Color& c, double width);
void dot(cairo_t* cr, double x, double y, double r);
// The Wi-Fi fan: three arcs over a dot, in the pen set before.
void fan(cairo_t* cr);

}  // namespace quorvel::glyphs
