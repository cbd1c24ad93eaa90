/*
 * TextButton is a reliefless Gtk::Button holding one label, whose Pango attributes come from the
 * stored TextStyle; setStyle reapplies them.
 */
#include "kit/widgets/text_button.h"

#include "kit/theme/styles.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/paint.h"

namespace quorvel {

TextButton::TextButton(const std::string& text, TextStyle style, std::optional<Color> fillColor, double r)
    : label(text), current(std::move(style)), fill(fillColor), radius(r) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class(styles::textButton);
  add(label);
  label.show();
  styleLabel(label, current);
}

void TextButton::setText(const std::string& text) { label.set_text(text); }

void TextButton::setStyle(const TextStyle& style) {
  current = style;
  styleLabel(label, current);
}

bool TextButton::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  if (fill) {
    cairo_t* cr = ctx->cobj();
    paint::roundedRect(cr, 0, 0, get_allocated_width(), get_allocated_height(), radius);
    fill->setSource(cr);
    cairo_fill(cr);
  }
  // The optional fill is painted first, so the button's own drawing and its label land on top of
  // it.
  return Gtk::Button::on_draw(ctx);
}

}  // namespace quorvel
