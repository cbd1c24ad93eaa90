#pragma once
// A single line of text filled with a gradient instead of a flat colour.
#include <gtkmm/drawingarea.h>

#include <string>

#include "kit/theme/theme.h"

namespace quorvel {

class GradientText : public Gtk::DrawingArea {
 public:
  // With `upperCase` every text it is given shows in upper case.
  GradientText(std::string text, TextStyle style, Gradient gradient, bool upperCase = false);
  void setText(const std::string& text);
  const std::string& text() const { return shown; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  Glib::RefPtr<Pango::Layout> layout();
  void remeasure();
  std::string shown;
  TextStyle style;
  Gradient gradient;
  bool upper;
};

}  // namespace quorvel
