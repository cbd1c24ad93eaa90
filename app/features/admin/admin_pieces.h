#pragma once
// The console's own cards: metric and number cards, the usage bar, the
// label–value pair and the consent card.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

#include <string>

#include "api/admin_records.h"
#include "features/admin/admin_format.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/canvas.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"

namespace quorvel::admin {

Color toneColor(Tone tone);

// A label with the console's defaults: left-aligned, wrapping unless told.
Gtk::Label* label(const std::string& text, const TextStyle& style, bool wrap = true);

// An icon, a large value and a small grey caption on a card.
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

// A number as a heading in its colour with the caption under it; takes an
// equal share of its row.
class Stat : public GlassCard {
 public:
  Stat(const std::string& caption, long long value, Color color);
  std::string valueText() const { return number.get_text(); }

 private:
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label number, captionLabel;
};

// A label at the left in grey, the value at the right in bold and, under
// them, a 6-pixel bar filled to the fraction; the colour follows the
// fraction (green, amber, red).
class UsageBar : public Gtk::Box {
 public:
  explicit UsageBar(const ServerBar& bar);
  const ServerBar& bar() const { return data; }

 private:
  ServerBar data;
  Gtk::Box top{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label name, value;
  Gtk::DrawingArea track;
};

// A grey label at the left and a bold value at the right.
class Pair : public Gtk::Box {
 public:
  Pair(const std::string& label, const std::string& value);
  std::string labelText() const { return name.get_text(); }
  std::string valueText() const { return shown.get_text(); }

 private:
  Gtk::Label name, shown;
};

// The consent card: a check or a cross, "Согласие"/"Отказ" with the kind's
// label, and the grey line of particulars.
class ConsentTile : public GlassCard {
 public:
  explicit ConsentTile(const AdminConsent& consent);
  std::string titleText() const { return title.get_text(); }
  std::string lineText() const { return line.get_text(); }

 private:
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  IconView icon;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 3};
  Gtk::Label title, line;
};

// Removes and frees every child of `box` (children are managed).
void clear(Gtk::Box& box);

// A new consent card, owned by its container.
Gtk::Widget* consentTile(const AdminConsent& consent);

}  // namespace quorvel::admin
