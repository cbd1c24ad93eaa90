#pragma once
// A small column chart drawn with Cairo: bars of equal width side by side,
// standing on the bottom edge of a fixed-height area, each with its own
// height in pixels, colour (or a bottom-to-top gradient) and tooltip. The
// caller decides the heights, so the chart has no scale of its own.
#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/theme/theme.h"

namespace quorvel {

class BarChart : public Gtk::DrawingArea {
 public:
  struct Bar {
    double height = 0;  // pixels above the bottom edge, clamped to the area
    Color color;        // the fill, or the bottom of the gradient
    std::optional<Color> topColor;  // a gradient up to this colour
    std::string tooltip;
  };

  explicit BarChart(int height = 90);
  void setBars(std::vector<Bar> bars);
  const std::vector<Bar>& bars() const { return items; }

  // The bar under x (widget coordinates), -1 between or beside the bars.
  int barAt(double x) const;
  // Where bar `index` is drawn: x, y, width, height in widget coordinates.
  struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
  };
  Rect barRect(int index) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool queryTooltip(int x, int y, bool keyboardTooltip, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
  // Width of one bar's slot and the gap inside it.
  double slotWidth() const;
  double gapOf(double slot) const;
  std::vector<Bar> items;
};

}  // namespace quorvel
