#pragma once
// Cairo drawing helpers shared by the custom-drawn elements.
#include <string>

#include "kit/theme/theme.h"

typedef struct _PangoContext PangoContext;

namespace quorvel::paint {

// Adds a rounded rectangle path (radius clamped to half the shorter side).
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);

// A drop shadow like the design's: `blur` is the blur radius (the Gaussian's
// sigma is blur × 0.577 + 0.5), `spread` grows the shape before blurring.
// Draws only the shadow, under where the rounded box would be.
void boxShadow(cairo_t* cr, double x, double y, double w, double h, double radius, const Color& color,
               double offsetX, double offsetY, double blur, double spread = 0);
// How far a shadow of that blur reaches beyond its shape.
double shadowExtent(double blur);

// Fills the current clip with a radial gradient from `inner` to `outer`,
// centred at (cx, cy) with radii rx, ry (an ellipse when they differ).
void radialGlow(cairo_t* cr, double cx, double cy, double rx, double ry, const Color& inner, const Color& outer);

// Fills the text of `layout` at (x, y) with `gradient` spread over the
// layout's logical width.
void gradientText(cairo_t* cr, PangoLayout* layout, double x, double y, const Gradient& gradient);

}  // namespace quorvel::paint
