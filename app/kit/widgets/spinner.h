#pragma once
// The kit's circular progress indicator: an arc turning while mapped.
#include <gtkmm/drawingarea.h>

#include <optional>

#include "kit/theme/theme.h"
#include "kit/widgets/animation.h"

namespace quorvel {

class ProgressSpinner : public Gtk::DrawingArea {
 public:
  // `background` paints a disc behind the arc (the pull-to-refresh spinner).
  ProgressSpinner(double diameter, double stroke, Color color, std::optional<Color> background = std::nullopt);
  void setColor(Color color);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double diameter, strokeWidth;
  Color color;
  std::optional<Color> background;
  Animation turn;
};

}  // namespace quorvel
