/*
 * Shows a flag either as a cropped picture or as text. codeOf turns two regional indicator symbols
 * into a two-letter code. load looks that code up in a picture cache shared by the whole process,
 * then sets the size request from either the picture box or the measured text. on_draw paints
 * whichever of the two load chose. load runs from the constructor and from setFlag, so the picture
 * and the size request follow the current text.
 */
#include "kit/widgets/flag_icon.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "kit/widgets/paint.h"

namespace quorvel {

namespace {

constexpr gunichar kFirstIndicator = 0x1F1E6;  // REGIONAL INDICATOR SYMBOL LETTER A
constexpr gunichar kLastIndicator = 0x1F1FF;   // ... LETTER Z
// Subtracting this maps each indicator to a lower-case ASCII letter: 0x1F1E6 − 0x1F185 = 0x61,
// which is 'a'.
constexpr gunichar kIndicatorToLetter = 0x1F185;

// Pictures are decoded once per code; a failed load is remembered too.
Glib::RefPtr<Gdk::Pixbuf> flagPicture(const std::string& code) {
  // The cache is a function-local static shared by every FlagIcon and never pruned. A null entry
  // for a missing file stops it from being tried again.
  static std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>> cache;
  auto it = cache.find(code);
  if (it != cache.end()) return it->second;
  Glib::RefPtr<Gdk::Pixbuf> pb;
  try {
    // create_from_file throws Glib::Error when the file is missing or unreadable; the empty catch
    // leaves pb null, so the icon falls back to text.
    pb = Gdk::Pixbuf::create_from_file(assetPath("flags/" + code + ".png"));
  } catch (const Glib::Error&) {
  }
  cache.emplace(code, pb);
  return pb;
}

}  // namespace

std::optional<std::string> FlagIcon::codeOf(const std::string& flag) {
  // Invalid UTF-8 is rejected before the loop, because g_utf8_next_char would otherwise step
  // through malformed bytes.
  if (!g_utf8_validate(flag.data(), gssize(flag.size()), nullptr)) return std::nullopt;
  std::string code;
  int count = 0;
  for (const char* p = flag.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    // Returns at the third code point, or at any code point outside the A–Z indicators. For
    // example, the indicators D and E give "de".
    if (++count > 2 || c < kFirstIndicator || c > kLastIndicator) return std::nullopt;
    code += char(c - kIndicatorToLetter);
  }
  // Catches empty text and a lone indicator, both of which the loop lets through.
  if (count != 2) return std::nullopt;
  return code;
}

FlagIcon::FlagIcon(std::string flag, double s) : text(std::move(flag)), size(s) {
  set_has_window(false);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  load();
}

void FlagIcon::setFlag(const std::string& flag) {
  if (flag == text) return;
  text = flag;
  load();
  queue_draw();
}

void FlagIcon::load() {
  auto code = codeOf(text);
  // A flag without a code, or one whose picture failed to load, leaves picture null.
  picture = code ? flagPicture(*code) : Glib::RefPtr<Gdk::Pixbuf>();
  if (picture) {
    // The request is rounded up: size 20 asks for 25 × 17.
    set_size_request(int(std::ceil(1.25 * size)), int(std::ceil(0.85 * size)));
  } else {
    int w = 0, h = 0;
    // The text fallback requests exactly the laid-out size of the text.
    textLayout()->get_pixel_size(w, h);
    set_size_request(w, h);
  }
}

Glib::RefPtr<Pango::Layout> FlagIcon::textLayout() {
  auto layout = create_pango_layout(text);
  TextStyle style = QvTheme::body(size);
  // The colour emoji font comes second, so flag emoji missing from the first font still render.
  style.family = "Onest, Noto Color Emoji";
  style.applyTo(layout->gobj());
  return layout;
}

bool FlagIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double aw = get_allocated_width(), ah = get_allocated_height();
  if (picture) {
    double bw = 1.25 * size, bh = 0.85 * size;
    // The box is centred, because the allocation may be larger than the request.
    double x = (aw - bw) / 2, y = (ah - bh) / 2;
    paint::roundedRect(cr, x, y, bw, bh, 0.18 * size);
    cairo_clip(cr);
    // Cover: scale to fill the box, centre, crop the overflow.
    double pw = picture->get_width(), ph = picture->get_height();
    // Taking the larger ratio makes the picture cover the box. A 40 × 30 picture in a 25 × 17 box
    // scales by max(0.625, 0.567) = 0.625, giving 25 × 18.75, so 0.875 px is cropped above and
    // below.
    double scale = std::max(bw / pw, bh / ph);
    cairo_translate(cr, x + (bw - pw * scale) / 2, y + (bh - ph * scale) / 2);
    cairo_scale(cr, scale, scale);
    gdk_cairo_set_source_pixbuf(cr, picture->gobj(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    return true;
  }
  auto layout = textLayout();
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  // The text is centred, since the allocation may exceed the measured size.
  cairo_move_to(cr, (aw - w) / 2, (ah - h) / 2);
  palette::text.setSource(cr);
  pango_cairo_show_layout(cr, layout->gobj());
  return true;
}

}  // namespace quorvel
