#pragma once
// A drawing area without a window of its own: cheaper, and it may paint
// outside its allocation where it widens its clip (shadows, glows).
#include <gtkmm/drawingarea.h>

namespace quorvel {

class Canvas : public Gtk::DrawingArea {
 public:
  Canvas() { set_has_window(false); }
};

}  // namespace quorvel
