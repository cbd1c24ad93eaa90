#pragma once
// A rounded label in a tint: the fill and outline are the tint at the
// shape's opacities, an optional dot in the full tint (glowing on demand)
// stands before the text. The title bar's status chip, the subscription's
// time left and the ping badge are pills of different shapes.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "kit/theme/metrics.h"
#include "kit/theme/theme.h"
#include "kit/widgets/animation.h"
#include "kit/widgets/canvas.h"

namespace quorvel {

class Pill : public Gtk::Box {
 public:
  explicit Pill(const PillShape& shape, Color tint = palette::mutedText, std::string text = {});

  void setText(const std::string& text);
  std::string text() const { return label.get_text(); }
  // The text is in the tint unless `textColor` is given. With `animate`
  // the fill and outline cross-fade from the shown tint over 250 ms.
  void setLook(Color tint, std::optional<Color> textColor = std::nullopt, bool glow = false, bool animate = false);
  const Color& tint() const { return toTint; }
  bool glows() const { return glow; }

  Gtk::Label& textLabel() { return label; }
  Gtk::Widget& dotView() { return dot; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool drawDot(cairo_t* cr);

  PillShape shape;
  Color fromTint, toTint;
  bool glow = false;
  Canvas dot;
  Gtk::Label label;
  Animation tintFade;
};

}  // namespace quorvel
