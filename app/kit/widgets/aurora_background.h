#pragma once
#include <gtkmm/box.h>

#include "kit/theme/theme.h"
#include "kit/widgets/animation.h"

namespace quorvel {

// Page background: fills with Background and paints, behind the child and
// never taking pointer input, (1) a glow of the tint at 22 % in a band from
// 60 px beyond the left to 60 px beyond the right edge, from 180 px above the
// top, 460 px high — a change of tint cross-fades over 800 ms — and (2) a
// Violet 13 % glow in a 420 × 420 square reaching 140 px beyond the right and
// 220 px beyond the bottom edge.
class AuroraBackground : public Gtk::Box {
 public:
  explicit AuroraBackground(Color tint = palette::accent);
  // Puts `child` over the background, filling it (not owned: use
  // Gtk::manage or keep it alive).
  void setChild(Gtk::Widget& child);
  void setTint(Color tint);
  const Color& tint() const { return current; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Color previous, current;
  Gtk::Widget* content = nullptr;
  Animation crossFade;
};

}  // namespace quorvel
