#pragma once
// A flat button that is just its text (resend, change e-mail, "Обновить"):
// no frame, no fill unless given, the label in its own style. A disabled
// text button keeps the style it was given; pages choose the disabled colour.
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "kit/theme/metrics.h"
#include "kit/theme/theme.h"

namespace quorvel {

class TextButton : public Gtk::Button {
 public:
  // `fill` paints a rounded background (corner radius `radius`) behind the text.
  TextButton(const std::string& text, TextStyle style, std::optional<Color> fill = std::nullopt,
             double radius = metrics::textButtonRadius);

  void setText(const std::string& text);
  void setStyle(const TextStyle& style);
  std::string text() const { return label.get_text(); }
  const TextStyle& style() const { return current; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Label label;
  TextStyle current;
  std::optional<Color> fill;
  double radius;
};

}  // namespace quorvel
