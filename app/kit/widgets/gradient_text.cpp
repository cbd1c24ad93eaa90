/*
 * Draws a single line of text filled with a gradient. The size request tracks the laid-out text.
 * Measuring and drawing both rebuild the Pango layout from shown and style each time, so they
 * always agree.
 */
#include "kit/widgets/gradient_text.h"

#include <pangomm/layout.h>

#include "kit/widgets/paint.h"

namespace quorvel {

GradientText::GradientText(std::string text, TextStyle s, Gradient g, bool upperCase)
    : shown(upperCase ? std::string(Glib::ustring(text).uppercase()) : std::move(text)),
      style(std::move(s)),
      gradient(g),
      upper(upperCase) {
  set_has_window(false);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  remeasure();
}

void GradientText::setText(const std::string& text) {
  std::string next = upper ? std::string(Glib::ustring(text).uppercase()) : text;
  // The comparison happens after upper-casing, so with upper set, new text that differs only in
  // case causes no re-layout.
  if (next == shown) return;
  shown = std::move(next);
  remeasure();
  queue_draw();
}

Glib::RefPtr<Pango::Layout> GradientText::layout() {
  auto l = create_pango_layout(shown);
  style.applyTo(l->gobj());
  return l;
}

void GradientText::remeasure() {
  int w = 0, h = 0;
  layout()->get_pixel_size(w, h);
  set_size_request(w, h);
}

void GradientText::on_style_updated() {
  // A style change can change the widget's font context, so the text is measured again.
  Gtk::DrawingArea::on_style_updated();
  remeasure();
}

bool GradientText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto l = layout();
  int w = 0, h = 0;
  l->get_pixel_size(w, h);
  // The text is centred vertically and left-aligned at x 0.
  double y = (get_allocated_height() - h) / 2.0;
  paint::gradientText(cr->cobj(), l->gobj(), 0, y, gradient);
  return true;
}

}  // namespace quorvel
