/*
 * Draws a pixbuf at any scale from cached Cairo surfaces. full() converts the pixbuf into an
 * ARGB32 surface of its own size the first time it is needed. paint() measures how many device
 * pixels one picture pixel covers. Below one, it draws from a second surface built at exactly that
 * resolution; otherwise it samples the full copy directly. The shrunk copy is rebuilt only when
 * that ratio changes, and building it drops the full copy.
 */
#include "kit/widgets/picture_cache.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

namespace quorvel {

PictureCache::PictureCache(Glib::RefPtr<Gdk::Pixbuf> pic) : picture(std::move(pic)) {}

Cairo::RefPtr<Cairo::ImageSurface> PictureCache::full() {
  if (!fullCopy) {
    fullCopy = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width(), height());
    auto cr = Cairo::Context::create(fullCopy);
    Gdk::Cairo::set_source_pixbuf(cr, picture, 0, 0);
    cr->paint();
  }
  return fullCopy;
}

void PictureCache::paint(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double scale) {
  // The target's own pixels per unit (2 on a high-density screen, times the
  // context's scale).
  double ux = 1, uy = 0;
  cairo_user_to_device_distance(cr->cobj(), &ux, &uy);
  // Length of one user unit along x in device pixels; a 2× screen gives device 2, so scale 0.25
  // gives pixels 0.5.
  double device = std::hypot(ux, uy);
  double pixels = scale * device;
  cr->save();
  if (pixels < 1) {
    int w = std::max(1, int(std::lround(width() * pixels)));
    int h = std::max(1, int(std::lround(height() * pixels)));
    if (!scaledCopy || std::abs(scaledFor - pixels) > 1e-9) {
      scaledCopy = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
      auto sc = Cairo::Context::create(scaledCopy);
      sc->scale(double(w) / width(), double(h) / height());
      sc->set_source(full(), 0, 0);
      cairo_pattern_set_filter(cairo_get_source(sc->cobj()), CAIRO_FILTER_GOOD);
      sc->paint();
      scaledFor = pixels;
      // The full copy served its turn; it is made again only for enlarging.
      fullCopy.clear();
    }
    cr->translate(x, y);
    // Undoing the device scale maps one copy pixel to one device pixel: a 1000 × 800 picture at
    // pixels 0.5 becomes a 500 × 400 copy.
    cr->scale(1 / device, 1 / device);
    cr->set_source(scaledCopy, 0, 0);
    cr->rectangle(0, 0, w, h);
  } else {
    cr->translate(x, y);
    cr->scale(scale, scale);
    cr->set_source(full(), 0, 0);
    // Crisp pixels when looked at closely.
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), pixels > 2 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cr->rectangle(0, 0, width(), height());
  }
  cr->fill();
  cr->restore();
}

}  // namespace quorvel
