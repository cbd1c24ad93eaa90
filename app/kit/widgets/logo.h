#pragma once
#include <gtkmm/drawingarea.h>

#include "kit/theme/theme.h"

namespace quorvel {

// Draws the logo mark into a square; everything scales with the width.
class QvLogoPainter {
 public:
  void paint(cairo_t* cr, double size) const;
};

// The logo as a widget: a size × size square. With `glow` the square has
// corner radius 0.23 × size and a Violet 35 % shadow, offset (0, 0.1 × size),
// blurred 0.4 × size, which may reach beyond the square.
class QvLogo : public Gtk::DrawingArea {
 public:
  explicit QvLogo(double size, bool glow = false);
  double size() const { return side; }
  bool glows() const { return glow; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  double side;
  bool glow;
};

}  // namespace quorvel
