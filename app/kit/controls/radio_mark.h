#pragma once
// The round mark at the end of a choice: filled in the choice's colour when
// chosen, an empty ring in Strong border otherwise. It only shows; the row it
// sits in is the control (and carries the checked state for assistive
// technology).
#include <gtkmm/drawingarea.h>

#include "kit/theme/theme.h"

namespace quorvel {

class RadioMark : public Gtk::DrawingArea {
 public:
  explicit RadioMark(double size, Color color = palette::accent);
  void set(bool selected, Color color);
  bool selected() const { return on; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double size;
  Color color;
  bool on = false;
};

}  // namespace quorvel
