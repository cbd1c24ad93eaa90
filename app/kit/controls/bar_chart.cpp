/*
 * Draws bars of equal width that stand on the bottom edge and shows a tooltip for the bar under
 * the pointer. setBars replaces the items and redraws. barRect is the one place that turns an
 * index into a rectangle, and on_draw, barAt and the tooltip all use it, so hits and drawing
 * always agree.
 */
#include "kit/controls/bar_chart.h"

#include <gtkmm/tooltip.h>

#include <algorithm>

#include "kit/widgets/paint.h"

namespace quorvel {

BarChart::BarChart(int height) {
  set_size_request(-1, height);
  set_has_tooltip(true);
  // The handler is connected before the default one, so its answer decides whether a tooltip
  // shows.
  signal_query_tooltip().connect(sigc::mem_fun(*this, &BarChart::queryTooltip), false);
}

void BarChart::setBars(std::vector<Bar> bars) {
  items = std::move(bars);
  queue_draw();
  // Asks for the tooltip again, so a tooltip already open shows the text of the bar that is now
  // under the pointer.
  trigger_tooltip_query();
}

double BarChart::slotWidth() const {
  if (items.empty()) return 0;
  // For example, 300 px of width and 10 bars give a slot of 30 px. With no bars the slot is 0,
  // which barAt reads as no bar.
  return double(get_allocated_width()) / double(items.size());
}

double BarChart::gapOf(double slot) const {
  // Thin bars touch; wider ones keep a hairline apart.
  return slot >= 6 ? std::min(2.0, slot * 0.2) : 0;
}

BarChart::Rect BarChart::barRect(int index) const {
  if (index < 0 || index >= int(items.size())) return {};
  double slot = slotWidth();
  double gap = gapOf(slot);
  double area = get_allocated_height();
  double h = std::clamp(items[size_t(index)].height, 0.0, area);
  // Half of the gap goes on each side. With slot 30, gap 2 and index 2, the bar spans x = 61 and
  // width = 28, and y puts its bottom on the area's bottom edge.
  return {index * slot + gap / 2, area - h, std::max(0.0, slot - gap), h};
}

int BarChart::barAt(double x) const {
  double slot = slotWidth();
  if (slot <= 0 || x < 0) return -1;
  // The division truncates toward zero, and x >= 0 was already checked, so this picks the slot.
  // The test below then turns a pointer in the slot's gap into -1.
  int i = int(x / slot);
  if (i >= int(items.size())) return -1;
  Rect r = barRect(i);
  return x >= r.x && x < r.x + r.width ? i : -1;
}

bool BarChart::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  for (int i = 0; i < int(items.size()); ++i) {
    const Bar& bar = items[size_t(i)];
    Rect r = barRect(i);
    // Bars with a zero height, or slots too narrow to draw, leave nothing to paint.
    if (r.width <= 0 || r.height <= 0) continue;
    // The corner radius is at most half the width or height, so the rounded path stays valid on
    // small bars.
    paint::roundedRect(cr, r.x, r.y, r.width, r.height, std::min({2.0, r.width / 2, r.height / 2}));
    if (bar.topColor) {
      // The gradient runs from the bottom edge (the bar's colour) to the top (topColor).
      cairo_pattern_t* p = cairo_pattern_create_linear(0, r.y + r.height, 0, r.y);
      cairo_pattern_add_color_stop_rgba(p, 0, bar.color.r, bar.color.g, bar.color.b, bar.color.a);
      const Color& top = *bar.topColor;
      cairo_pattern_add_color_stop_rgba(p, 1, top.r, top.g, top.b, top.a);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    } else {
      bar.color.setSource(cr);
      cairo_fill(cr);
    }
  }
  return true;
}

bool BarChart::queryTooltip(int x, int, bool keyboardTooltip, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
  // Tooltips are offered for the pointer only, not for keyboard requests.
  if (keyboardTooltip) return false;
  int i = barAt(x);
  if (i < 0 || items[size_t(i)].tooltip.empty()) return false;
  tooltip->set_text(items[size_t(i)].tooltip);
  // A bar of its own: the tooltip moves when the pointer crosses to the next.
  Rect r = barRect(i);
  // The tip area is the bar's full column and at least 1 px wide. When the pointer leaves it, the
  // tooltip is queried again.
  tooltip->set_tip_area(Gdk::Rectangle(int(r.x), 0, std::max(1, int(r.width)), get_allocated_height()));
  return true;
}

}  // namespace quorvel
