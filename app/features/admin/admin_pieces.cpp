/*
 * Helpers shared by the admin pages: a lookup from tone to palette colour, a label setup that
 * aligns text left and either wraps or ellipsizes it, a factory that returns labels built that way
 * and owned by their container, and a routine that empties a box by removing and deleting each
 * child.
 */
#include "features/admin/admin_pieces.h"

namespace quorvel::admin {

Color toneColor(Tone tone) {
  switch (tone) {
    case Tone::accent: return palette::accent;
    case Tone::violet: return palette::violet;
    case Tone::magenta: return palette::magenta;
    case Tone::success: return palette::success;
    case Tone::warning: return palette::warning;
    case Tone::danger: return palette::danger;
    case Tone::muted: return palette::mutedText;
    case Tone::border: return palette::border;
  }
  // Reached only when `tone` holds a value none of the cases above list, and falls back to the
  // plain text colour.
  return palette::text;
}

void prepareLabel(Gtk::Label& l, const std::string& text, const TextStyle& style, bool wrap) {
  l.set_text(text);
  l.set_xalign(0);
  l.set_line_wrap(wrap);
  if (wrap) l.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  else l.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(l, style);
}

Gtk::Label* label(const std::string& text, const TextStyle& style, bool wrap) {
  auto* l = Gtk::manage(new Gtk::Label());
  prepareLabel(*l, text, style, wrap);
  return l;
}

void clear(Gtk::Box& box) {
  for (Gtk::Widget* w : box.get_children()) {
    // The loop walks the vector that get_children returned, so removing children from the box
    // doesn't disturb it; each child is detached before it is deleted.
    box.remove(*w);
    delete w;
  }
}

}  // namespace quorvel::admin
