#pragma once
// Country flags of the server card and the server picker.
#include <gtkmm/drawingarea.h>

#include <memory>
#include <optional>
#include <string>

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

}  // namespace quorvel
