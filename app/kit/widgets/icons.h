#pragma once
// Icons: small Cairo drawings, painted into a size × size square in a given
// colour, so elements take icons as values. The program draws every icon it
// shows (the sets are in kit/icons), never the desktop's icon theme, so its
// look does not change with the person's theme.
#include <gtkmm/drawingarea.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/theme/theme.h"

namespace quorvel {

class Icon {
 public:
  // Draws into the square (0, 0)–(size, size) in `color`.
  using Painter = std::function<void(cairo_t* cr, double size, const Color& color)>;

  Icon() = default;
  static Icon drawn(Painter painter);

  bool empty() const { return !painter; }
  // Paints the icon into the square at (x, y).
  void paint(cairo_t* cr, double x, double y, double size, const Color& color) const;

 private:
  Painter painter;
};

// The icons drawn by the kit itself.
namespace icons {
Icon minimize();  // a minus sign
Icon maximize();  // a single square
Icon restore();   // two overlapping squares
Icon close();     // a cross
Icon power();     // the power sign
Icon copy();      // two overlapping sheets: copy to the clipboard
Icon check();     // a tick: done
}  // namespace icons

// An icon as a widget of size × size.
class IconView : public Gtk::DrawingArea {
 public:
  IconView(Icon icon, double size, Color color);
  void setIcon(Icon icon);
  void setColor(Color color);
  const Color& color() const { return tint; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Icon icon;
  double size;
  Color tint;
};

}  // namespace quorvel
