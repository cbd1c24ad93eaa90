#pragma once
// One picture ready to draw at any scale without converting it at each draw:
// shrunk, it is drawn from one scaled copy made for that scale (kept until
// the scale changes); enlarged, from one full-size copy, where the drawing
// only samples what is on screen.
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/pixbuf.h>

namespace quorvel {

class PictureCache {
 public:
  explicit PictureCache(Glib::RefPtr<Gdk::Pixbuf> picture);

  int width() const { return picture->get_width(); }
  int height() const { return picture->get_height(); }

  // Draws the picture `scale` times its size with its top-left corner at
  // (x, y) of the context's user space (no rotation or shear in it).
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double scale);

 private:
  Cairo::RefPtr<Cairo::ImageSurface> full();

  Glib::RefPtr<Gdk::Pixbuf> picture;
  Cairo::RefPtr<Cairo::ImageSurface> fullCopy;
  Cairo::RefPtr<Cairo::ImageSurface> scaledCopy;
  double scaledFor = 0;  // device pixels per picture pixel of scaledCopy
};

}  // namespace quorvel
