#pragma once
#include <gtkmm/drawingarea.h>

#include "kit/widgets/icons.h"

namespace quorvel {

// A size × size square with corner radius 0.3 × size, filled with `color` at
// 13 % and outlined 1 px with it at 22 %, the icon centred at 0.52 × size.
class IconChip : public Gtk::DrawingArea {
 public:
  IconChip(Icon icon, Color color, double size);
  void setColor(Color color);
  void setIcon(Icon icon);
  const Color& color() const { return tint; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Icon icon;
  Color tint;
  double size;
};

}  // namespace quorvel
