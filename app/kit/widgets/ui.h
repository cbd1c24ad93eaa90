#pragma once
// The shared visual elements every page is built from. None keeps state of
// its own beyond what it shows; pages create them with the parameters below
// and update them through the setters.
//
//   GlassCard        rounded card with the card gradient, outline and shadow
//   GradientButton   full-width primary button (enabled / busy / disabled)
//   Kicker           small upper-case caption painted with the wordmark gradient
//   IconChip         tinted rounded square holding an icon
//   AuroraBackground page background with two soft glows behind the child
//   QvLogo           the logo mark (drawn by QvLogoPainter), optionally glowing
//   QvWordmark       "Quorvel" in "Unbounded" with the wordmark gradient
//   ProgressSpinner  the circular progress indicator used by the kit
//
// The window frame with its title bar, DesktopFrame, is in title_bar.h; flags
// and the ping badge are in flag_icon.h; icons in icons.h; animations in
// animation.h. Call QvTheme::dark() once before building any of them.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/widgets/animation.h"
#include "kit/widgets/icons.h"
#include "kit/theme/theme.h"

namespace quorvel {

// A drawing area without a window of its own: cheaper, and it may paint
// outside its allocation where it widens its clip (shadows, glows).
class Canvas : public Gtk::DrawingArea {
 public:
  Canvas() { set_has_window(false); }
};

// Inner spacing on four sides, in logical pixels.
struct Insets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static constexpr Insets all(double v) { return {v, v, v, v}; }
  static constexpr Insets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
};

// Gives `widget` its own CSS rules (replacing earlier ones set this way). The
// rules apply to that widget alone: write them as `* { ... }`. Returns the
// parse problems (also logged).
std::vector<std::string> setWidgetCss(Gtk::Widget& widget, const std::string& css);

// Applies a text style to a label (font, letter spacing, line height, colour).
void styleLabel(Gtk::Label& label, const TextStyle& style);

// A card: corner radius 20, 1 px outline (Border unless given), the card
// gradient and a black 35 % shadow offset (0, 14) blurred 30. Tinted outlines
// mark meaning: palette::danger.withOpacity(0.5) for errors,
// success at 45 % for updates, accent at 45 % for announcements.
class GlassCard : public Gtk::Box {
 public:
  explicit GlassCard(Insets padding = Insets::all(20), Color outline = palette::border);
  // Puts `child` in the card (replacing an earlier one). The card does not
  // take ownership: use Gtk::manage or keep the child alive.
  void setChild(Gtk::Widget& child);
  Gtk::Widget* child() const { return content; }
  void setPadding(Insets padding);
  void setOutline(Color outline);
  const Color& outline() const { return outlineColor; }
  const Insets& padding() const { return insets; }

 private:
  void restyle();
  Insets insets;
  Color outlineColor;
  Gtk::Widget* content = nullptr;
};

// The kit's circular progress indicator: an arc turning while mapped.
class ProgressSpinner : public Gtk::DrawingArea {
 public:
  ProgressSpinner(double diameter, double stroke, Color color, std::optional<Color> background = std::nullopt);
  void setColor(Color color);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double diameter, strokeWidth;
  Color color;
  std::optional<Color> background;
  Animation turn;
};

// The primary button: full width, height 54, corner radius 14, the accent
// gradient, label in white 16 weight 700. Enabled when a tap action is given
// and it is not busy; otherwise it shows no shadow, fades to opacity 0.55
// (over 200 ms) and ignores taps. While busy a white 22 × 22 spinner
// (stroke 2.4) replaces the label.
class GradientButton : public Gtk::Button {
 public:
  using Action = std::function<void()>;
  explicit GradientButton(std::string label, Action onTap = {}, bool busy = false);

  void setLabel(const std::string& label);
  void setOnTap(Action onTap);
  void setBusy(bool busy);

  bool enabled() const { return static_cast<bool>(action) && !isBusy; }
  bool busy() const { return isBusy; }
  std::string labelText() const { return text.get_text(); }
  bool spinnerShown() const { return spinner.get_visible(); }

 private:
  void refresh();
  Action action;
  bool isBusy = false;
  Gtk::Box content{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label text;
  ProgressSpinner spinner;
  Animation fade;
};

// A single line of text filled with a gradient instead of a flat colour.
// With `upperCase` every text it is given shows in upper case.
class GradientText : public Gtk::DrawingArea {
 public:
  GradientText(std::string text, TextStyle style, Gradient gradient, bool upperCase = false);
  void setText(const std::string& text);
  const std::string& text() const { return shown; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  Glib::RefPtr<Pango::Layout> layout();
  void remeasure();
  std::string shown;
  TextStyle style;
  Gradient gradient;
  bool upper;
};

// Section caption: the text in upper case, 11 px, weight 700, letter
// spacing 1.8, painted with the wordmark gradient.
class Kicker : public GradientText {
 public:
  explicit Kicker(const std::string& text);
  static TextStyle style();
};

// The word "Quorvel" in "Unbounded", font size 0.82 × size, weight 700,
// letter spacing -0.3, painted with the wordmark gradient.
class QvWordmark : public GradientText {
 public:
  explicit QvWordmark(double size);
  static TextStyle style(double size);
};

// A size × size square with corner radius 0.3 × size, filled with `color` at
// 13 % and outlined 1 px with it at 22 %, the icon centred at 0.52 × size.
class IconChip : public Gtk::DrawingArea {
 public:
  IconChip(Icon icon, Color color, double size);
  void setColor(Color color);
  void setIcon(Icon icon);
  const Color& color() const { return tint; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Icon icon;
  Color tint;
  double size;
};

// Page background: fills with Background and paints, behind the child and
// never taking pointer input, (1) a glow of the tint at 22 % in a band from
// 60 px beyond the left to 60 px beyond the right edge, from 180 px above the
// top, 460 px high — a change of tint cross-fades over 800 ms — and (2) a
// Violet 13 % glow in a 420 × 420 square reaching 140 px beyond the right and
// 220 px beyond the bottom edge.
class AuroraBackground : public Gtk::Box {
 public:
  explicit AuroraBackground(Color tint = palette::accent);
  // Puts `child` over the background, filling it (not owned, as GlassCard).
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

// Draws the logo mark into a square; everything scales with the width.
class QvLogoPainter {
 public:
  void paint(cairo_t* cr, double size) const;
  // The drawing depends on nothing but the size, so it never needs a repaint
  // of its own.
  static constexpr bool needsRepaint() { return false; }
};

// The logo as a widget: a size × size square. With `glow` the square has
// corner radius 0.23 × size and a Violet 35 % shadow, offset (0, 0.1 × size),
// blurred 0.4 × size, which may reach beyond the square.
class QvLogo : public Gtk::DrawingArea {
 public:
  explicit QvLogo(double size, bool glow = false);
  double size() const { return side; }
  bool glows() const { return glow; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  double side;
  bool glow;
};

}  // namespace quorvel
