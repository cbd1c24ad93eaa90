/*
 * Cairo painting helpers shared by the widgets: rounded rectangles, blurred box shadows,
 * elliptical radial glows and gradient-filled text. boxShadow fills the shadow shape into an alpha
 * mask sized in device pixels, blurs it with three pairs of box-blur passes, and paints the colour
 * through the mask. shadowExtent tells callers how far that blur reaches beyond the box.
 * boxShadow, radialGlow and gradientText wrap their source and transform changes in save and
 * restore.
 */
#include "kit/widgets/paint.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel::paint {

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // The radius is clamped to half the shorter side and to at least 0. A 40 × 10 rectangle with
  // radius 8 gets r = 5, which gives fully round ends.
  double r = std::max(0.0, std::min({radius, w / 2, h / 2}));
  // A new sub-path stops the first arc from being joined by a line to a point already in the path.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

namespace {

// Converts a blur length to a Gaussian sigma as blur × 0.57735 + 0.5, where 0.57735 ≈ 1/√3. Blur
// 30 gives 17.82; a blur of 0 or less gives 0.
double sigmaOf(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

// One horizontal or vertical box-blur pass over an A8 buffer.
void boxBlur(std::vector<unsigned char>& px, int w, int h, int stride, int radius, bool horizontal) {
  if (radius <= 0) return;
  // One row or column is copied out first, so the window reads pre-blur values while the line is
  // overwritten in place.
  std::vector<unsigned char> line(std::max(w, h));
  int n = horizontal ? w : h;
  int lines = horizontal ? h : w;
  // The sum is always divided by the full window, even near the ends where out-of-range samples
  // count as 0, so edges fade out.
  int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> unsigned char& { return horizontal ? px[l * stride + i] : px[i * stride + l]; };
    for (int i = 0; i < n; ++i) line[i] = at(i);
    int sum = 0;
    // Primes the running sum for output 0 with samples −radius through radius.
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? line[i] : 0;
    for (int i = 0; i < n; ++i) {
      at(i) = static_cast<unsigned char>(sum / window);
      // Slides the window by dropping the sample that leaves on the left and adding the one that
      // enters on the right.
      int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[out];
      if (in < n) sum += line[in];
    }
  }
}

}  // namespace

// Three sigma covers nearly all of a Gaussian: blur 30 gives ceil(53.46) = 54.
double shadowExtent(double blur) { return std::ceil(sigmaOf(blur) * 3); }

void boxShadow(cairo_t* cr, double x, double y, double w, double h, double radius, const Color& color,
               double offsetX, double offsetY, double blur, double spread) {
  // A fully transparent colour or an empty box draws nothing.
  if (color.a <= 0 || w <= 0 || h <= 0) return;
  double sigma = sigmaOf(blur);
  double ext = shadowExtent(blur);
  // The shadow box is the source box moved by the offset and grown by spread on every side.
  double sx = x + offsetX - spread, sy = y + offsetY - spread, sw = w + 2 * spread, sh = h + 2 * spread;
  // Work in device pixels so the blur keeps its size on scaled outputs.
  double scaleX = 1, scaleY = 1;
  // Transforming the unit vector gives device pixels per user unit along each axis. abs and the
  // 0.01 floor keep flipped or degenerate transforms from producing zero or negative scales.
  cairo_user_to_device_distance(cr, &scaleX, &scaleY);
  scaleX = std::max(std::abs(scaleX), 0.01);
  scaleY = std::max(std::abs(scaleY), 0.01);
  // The mask covers the shadow box plus ext on every side. With width 100, blur 30, no spread and
  // scale 1, it is 100 + 2 × 54 = 208 px wide.
  int mw = int(std::ceil((sw + 2 * ext) * scaleX)), mh = int(std::ceil((sh + 2 * ext) * scaleY));
  // A mask larger than 8192 px on a side is not created, and then no shadow is drawn at all.
  if (mw <= 0 || mh <= 0 || mw > 8192 || mh > 8192) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  cairo_t* m = cairo_create(mask);
  cairo_scale(m, scaleX, scaleY);
  // A positive spread enlarges the corner radius as well; a negative spread leaves the radius as
  // it is.
  roundedRect(m, ext, ext, sw, sh, radius + std::max(0.0, spread));
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  cairo_fill(m);
  cairo_destroy(m);
  // Cairo requires a flush before its pixel data is touched directly.
  cairo_surface_flush(mask);
  if (sigma > 0) {
    // Three box blurs approximate a Gaussian of this sigma.
    int stride = cairo_image_surface_get_stride(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    // The blur runs on a copy, which is written back to the surface as a whole.
    std::vector<unsigned char> px(data, data + stride * mh);
    // Three passes of width 2r+1 give a variance of about r² · 3 ≈ sigma².
    int r = std::max(1, int(std::lround(sigma * scaleX)));
    for (int pass = 0; pass < 3; ++pass) {
      boxBlur(px, mw, mh, stride, r, true);
      boxBlur(px, mw, mh, stride, r, false);
    }
    std::copy(px.begin(), px.end(), data);
    // mark_dirty tells Cairo that the pixel data changed outside its own drawing calls.
    cairo_surface_mark_dirty(mask);
  }
  cairo_save(cr);
  color.setSource(cr);
  // Places mask pixel (0, 0) at the shadow box's top-left minus ext, and scales device pixels back
  // into user units.
  cairo_translate(cr, sx - ext, sy - ext);
  cairo_scale(cr, 1 / scaleX, 1 / scaleY);
  cairo_mask_surface(cr, mask, 0, 0);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void radialGlow(cairo_t* cr, double cx, double cy, double rx, double ry, const Color& inner, const Color& outer) {
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  // The pattern is a unit-radius gradient centred at the origin; its matrix stretches it onto the
  // ellipse.
  cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
  cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
  cairo_matrix_t m;
  // Pattern space: unit circle; user space: the ellipse.
  cairo_matrix_init_scale(&m, 1 / rx, 1 / ry);
  // User space maps to pattern space as (p − centre) / radius, so the user point (cx + rx, cy)
  // lands on pattern point (1, 0), the outer stop.
  cairo_matrix_translate(&m, -cx, -cy);
  cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr, p);
  // The paint covers the whole clip region. Outside the ellipse, Cairo's default pad extend
  // repeats the outer colour.
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

void gradientText(cairo_t* cr, PangoLayout* layout, double x, double y, const Gradient& gradient) {
  PangoRectangle ink, logical;
  // The gradient box comes from the logical extents, not the ink, so the gradient spans the line's
  // full advance and height whichever glyphs it contains.
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  cairo_save(cr);
  cairo_move_to(cr, x, y);
  // The glyph outlines become the path that the gradient fills.
  pango_cairo_layout_path(cr, layout);
  // A minimum of 1 px per side keeps the gradient box non-empty for empty text.
  cairo_pattern_t* p = gradient.pattern(x + logical.x, y + logical.y, std::max(1, logical.width),
                                        std::max(1, logical.height));
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

}  // namespace quorvel::paint
