#pragma once
// A card: corner radius 20, 1 px outline (Border unless given), the card
// gradient and a black 35 % shadow offset (0, 14) blurred 30. Tinted outlines
// mark meaning: palette::danger.withOpacity(0.5) for errors, success at 45 %
// for updates, accent at 45 % for announcements.
#include <gtkmm/box.h>

#include "kit/theme/metrics.h"
#include "kit/theme/theme.h"

namespace quorvel {

class GlassCard : public Gtk::Box {
 public:
  explicit GlassCard(Insets padding = metrics::cardPadding, Color outline = palette::border);
  // Puts `child` in the card (replacing an earlier one). The card does not
  // take ownership: use Gtk::manage or keep the child alive.
  void setChild(Gtk::Widget& child);
  Gtk::Widget* child() const { return content; }
  void setPadding(Insets padding);
  void setOutline(Color outline);
  const Color& outline() const { return outlineColor; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Color outlineColor;
  // Holds the child inside the padding.
  Gtk::Box inner{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* content = nullptr;
};

}  // namespace quorvel
