#pragma once
// Country flags and the ping badge of the server card and the server picker.
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/widgets/ui.h"
#include "kit/theme/theme.h"

namespace quorvel {

// A server's flag. The flag text is normally an emoji flag (two regional
// indicator letters): it then shows the picture assets/flags/<code>.png,
// scaled to cover a 1.25 × size by 0.85 × size box with corner radius
// 0.18 × size. Any other text, or a flag whose picture cannot be loaded,
// shows as text of the given size with the colour emoji font as fallback.
class FlagIcon : public Gtk::DrawingArea {
 public:
  FlagIcon(std::string flag, double size);

  // The lower-case two-letter code of an emoji flag, or none when `flag` is
  // not exactly two regional indicator symbols.
  static std::optional<std::string> codeOf(const std::string& flag);

  void setFlag(const std::string& flag);
  const std::string& flag() const { return text; }
  // True when the picture shows (false: the text fallback).
  bool showsPicture() const { return static_cast<bool>(picture); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void load();
  Glib::RefPtr<Pango::Layout> textLayout();
  std::string text;
  double size;
  Glib::RefPtr<Gdk::Pixbuf> picture;
};

// The colour and text of a ping: below 80 ms Success, 80 to 179 ms Warning,
// 180 ms and more Danger, none Muted text; "—" or "<n> мс".
Color pingColor(std::optional<int> pingMs);
std::string pingText(std::optional<int> pingMs);

// A ping in milliseconds (or none) and whether a measurement runs: while
// measuring with no ping known, a small spinner; otherwise an 8 × 8 dot and
// the text, 12.5 weight 700, both in the ping colour.
class PingBadge : public Gtk::Box {
 public:
  PingBadge(std::optional<int> pingMs = std::nullopt, bool measuring = false);
  void set(std::optional<int> pingMs, bool measuring);

  bool spinnerShown() const { return spinner.get_visible(); }
  std::string text() const { return label.get_text(); }
  Color color() const { return pingColor(ping); }

 private:
  std::optional<int> ping;
  bool measuring = false;
  ProgressSpinner spinner;
  Canvas dot;
  Gtk::Label label;
};

}  // namespace quorvel
