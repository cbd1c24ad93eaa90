#pragma once
// The console's metric card: an icon, a large value and a small grey caption.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

#include "kit/widgets/glass_card.h"
#include "kit/widgets/icons.h"

namespace quorvel::admin {

class MetricCard : public GlassCard {
 public:
  MetricCard(Icon icon, Color color, const std::string& value, const std::string& caption);
  std::string valueText() const { return value.get_text(); }
  std::string captionText() const { return caption.get_text(); }
  const Color& iconColor() const { return tint; }

 private:
  Color tint;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 6};
  IconView icon;
  Gtk::Label value, caption;
};

}  // namespace quorvel::admin
