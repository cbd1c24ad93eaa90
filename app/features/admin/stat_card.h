#pragma once
// A number as a heading in its colour with the caption under it; takes an
// equal share of its row.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

#include "kit/widgets/glass_card.h"

namespace quorvel::admin {

class Stat : public GlassCard {
 public:
  Stat(const std::string& caption, long long value, Color color);
  std::string valueText() const { return number.get_text(); }

 private:
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label number, captionLabel;
};

}  // namespace quorvel::admin
