/*
 * An entry with a search icon that delivers its text to onQuery. With a debounce it delivers when
 * the timer ends or when Enter is pressed. With zero it delivers on every change.
 */
#include "kit/controls/search_field.h"

#include <cairo.h>
#include <gdkmm/general.h>
#include <glib.h>

#include "kit/icons/glyphs.h"
#include "kit/theme/theme.h"

namespace quorvel {

namespace {
constexpr int kIconSize = 18;

// Paints the search glyph in the muted text colour onto an 18×18 ARGB surface and copies it into a
// pixbuf. The surface is freed after the copy.
Glib::RefPtr<Gdk::Pixbuf> searchIcon() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIconSize, kIconSize);
  cairo_t* cr = cairo_create(surface);
  glyphs::search().paint(cr, 0, 0, kIconSize, palette::mutedText);
  cairo_destroy(cr);
  auto pixbuf = Glib::wrap(gdk_pixbuf_get_from_surface(surface, 0, 0, kIconSize, kIconSize));
  cairo_surface_destroy(surface);
  return pixbuf;
}
}  // namespace

SearchField::SearchField(const std::string& hint, unsigned debounceMs) : debounce(debounceMs) {
  set_name("search");
  get_style_context()->add_class("qv-search-field");
  set_placeholder_text(hint);
  set_icon_from_pixbuf(searchIcon(), Gtk::ENTRY_ICON_PRIMARY);
  // The icon is only decoration and does not respond to clicks.
  set_icon_activatable(false, Gtk::ENTRY_ICON_PRIMARY);
  get_accessible()->set_name(hint);
  signal_changed().connect([this] { changed(); });
  // Enter hands the query on without waiting for the pause.
  signal_activate().connect([this] {
    // Enter delivers only while a query is pending. With no timer running, the last change has
    // already been handed on.
    if (timer.active()) deliver();
  });
}

SearchField::~SearchField() = default;

void SearchField::changed() {
  if (debounce == 0) {
    if (onQuery) onQuery(get_text());
    return;
  }
  // When the timer fires, deliver reads the entry's text at that moment, not the text from when
  // typing started.
  timer.start(debounce, [this] { deliver(); });
}

void SearchField::deliver() {
  // Stopping first makes pending() false, so an Enter pressed afterwards does not send the same
  // query twice.
  timer.stop();
  if (onQuery) onQuery(get_text());
}

}  // namespace quorvel
