#pragma once
// The pieces every console tab is built from: metric and number cards, the
// spinner and error card, the rounded status pill, the usage bar and the
// label–value pair, and the consent card.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>

#include <string>

#include "api/admin_records.h"
#include "kit/controls/retry_button.h"
#include "features/admin/admin_format.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/press_box.h"
#include "kit/widgets/canvas.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/spinner.h"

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

// A centred spinner.
class Loader : public Gtk::Box {
 public:
  Loader();

 private:
  ProgressSpinner spinner;
};

// A failure's text on a card outlined in Danger.
class ErrorCard : public GlassCard {
 public:
  // With `retry`, the card offers the kit's "Повторить", which calls it.
  explicit ErrorCard(const std::string& text, std::function<void()> retry = {});
  std::string text() const { return message.get_text(); }
  Gtk::Button* retryButton() { return retry.get(); }

 private:
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label message;
  std::unique_ptr<RetryButton> retry;
};

// A fully rounded label: bold text in the colour, filled with it at 13 %
// and outlined with it at 35 %.
class StatusPill : public Gtk::DrawingArea {
 public:
  StatusPill(std::string text, Color color);
  const std::string& text() const { return shown; }
  const Color& color() const { return tint; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  Glib::RefPtr<Pango::Layout> layout() const;
  std::string shown;
  Color tint;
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

// A tab's scrolling column. Pulling past the top (the wheel or touchpad
// beyond the start) or F5 runs `onRefresh`.
class TabScroll : public Gtk::ScrolledWindow {
 public:
  explicit TabScroll(std::function<void()> onRefresh = {});
  Gtk::Box& column() { return box; }
  void setOnRefresh(std::function<void()> fn) { refresh = std::move(fn); }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  std::function<void()> refresh;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 12};
};

// A card that acts like a button: a click, Enter or Space runs `onTap`; it
// takes the keyboard focus and is a push button for assistive technology.
class TapCard : public PressBox {
 public:
  TapCard(std::function<void()> onTap, const std::string& accessibleName);
  void tap() {
    if (action) action();
  }

 protected:
  bool on_button_release_event(GdkEventButton* event) override;
  void keyPressed() override { tap(); }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::function<void()> action;
};

// Removes and frees every child of `box` (children are managed).
void clear(Gtk::Box& box);

// A new consent card, owned by its container.
Gtk::Widget* consentTile(const AdminConsent& consent);

// Icons of the console.
namespace glyph {
Icon person();
Icon blocked();
Icon check();
Icon cross();
Icon clock();
Icon copy();
Icon refresh();
Icon search();
Icon chevron();
Icon devices();
Icon receipt();
Icon unlink();
Icon more();
Icon expand();
Icon collapse();
Icon users();
Icon online();
Icon money();
Icon growth();
}  // namespace glyph

}  // namespace quorvel::admin
