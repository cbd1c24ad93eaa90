#include "kit/widgets/text_button.h"

#include <cstdio>

#include "kit/widgets/ui.h"

namespace quorvel {

TextButton::TextButton(const std::string& text, TextStyle style, std::optional<Color> fill, double radius)
    : label(text), current(std::move(style)) {
  set_relief(Gtk::RELIEF_NONE);
  add(label);
  label.show();
  char r[32];
  std::snprintf(r, sizeof r, "%.1fpx", radius);
  std::string background = fill ? fill->css() : "transparent";
  setWidgetCss(*this, "* { background-image: none; background-color: " + background +
                          "; border: none; box-shadow: none; border-radius: " + r +
                          "; padding: 8px 14px; min-height: 0; outline-offset: -2px; }"
                          " *:disabled { background-color: " + background + "; }");
  styleLabel(label, current);
}

void TextButton::setText(const std::string& text) { label.set_text(text); }

void TextButton::setStyle(const TextStyle& style) {
  current = style;
  styleLabel(label, current);
}

}  // namespace quorvel
