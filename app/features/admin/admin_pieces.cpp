#include "features/admin/admin_pieces.h"

#include <atkmm/object.h>

#include <algorithm>
#include <cmath>

#include "kit/icons/glyphs.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/paint.h"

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
  return palette::text;
}

namespace {

void prepare(Gtk::Label& l, const std::string& text, const TextStyle& style, bool wrap = true) {
  l.set_text(text);
  l.set_xalign(0);
  l.set_line_wrap(wrap);
  if (wrap) l.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  else l.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(l, style);
}

}  // namespace

Gtk::Label* label(const std::string& text, const TextStyle& style, bool wrap) {
  auto* l = Gtk::manage(new Gtk::Label());
  prepare(*l, text, style, wrap);
  return l;
}

MetricCard::MetricCard(Icon i, Color color, const std::string& v, const std::string& c)
    : GlassCard(Insets::all(14)), tint(color), icon(std::move(i), 20, color) {
  set_name("admin-metric");
  icon.set_halign(Gtk::ALIGN_START);
  prepare(value, v, QvTheme::body(19, 800), false);
  prepare(caption, c, text_roles::caption(), false);
  column.pack_start(icon, Gtk::PACK_SHRINK);
  column.pack_start(value, Gtk::PACK_SHRINK);
  column.pack_start(caption, Gtk::PACK_SHRINK);
  setChild(column);
  get_accessible()->set_name(v + " " + c);
}

Stat::Stat(const std::string& caption, long long value, Color color) : GlassCard(Insets::all(14)) {
  set_name("admin-stat");
  set_hexpand(true);
  prepare(number, std::to_string(value), QvTheme::heading(22, color), false);
  prepare(captionLabel, caption, text_roles::caption(), false);
  column.pack_start(number, Gtk::PACK_SHRINK);
  column.pack_start(captionLabel, Gtk::PACK_SHRINK);
  setChild(column);
  get_accessible()->set_name(caption + ": " + std::to_string(value));
}

UsageBar::UsageBar(const ServerBar& bar) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), data(bar) {
  set_name("admin-usage-bar");
  Color c = toneColor(bar.tone);
  prepare(name, bar.label, text_roles::secondary(), false);
  prepare(value, bar.valueText, QvTheme::body(13, 700, c), false);
  value.set_xalign(1);
  top.pack_start(name, Gtk::PACK_EXPAND_WIDGET);
  top.pack_end(value, Gtk::PACK_SHRINK);
  track.set_size_request(-1, 6);
  track.signal_draw().connect([this, c](const Cairo::RefPtr<Cairo::Context>& context) {
    cairo_t* cr = context->cobj();
    double w = track.get_allocated_width(), h = track.get_allocated_height();
    palette::border.setSource(cr);
    paint::roundedRect(cr, 0, 0, w, h, h / 2);
    cairo_fill(cr);
    if (data.fraction > 0) {
      c.setSource(cr);
      paint::roundedRect(cr, 0, 0, std::max(h, w * data.fraction), h, h / 2);
      cairo_fill(cr);
    }
    return true;
  });
  pack_start(top, Gtk::PACK_SHRINK);
  pack_start(track, Gtk::PACK_SHRINK);
  get_accessible()->set_name(bar.label + ": " + bar.valueText);
}

Pair::Pair(const std::string& label, const std::string& value) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_name("admin-pair");
  prepare(name, label, text_roles::secondary(), false);
  prepare(shown, value, QvTheme::body(13, 700), false);
  shown.set_xalign(1);
  pack_start(name, Gtk::PACK_EXPAND_WIDGET);
  pack_end(shown, Gtk::PACK_SHRINK);
}

ConsentTile::ConsentTile(const AdminConsent& c)
    : GlassCard(Insets::all(14)),
      icon(c.granted ? glyphs::check() : icons::close(), 22, c.granted ? palette::success : palette::danger) {
  set_name("admin-consent");
  icon.set_valign(Gtk::ALIGN_START);
  prepare(title, consentTitle(c), QvTheme::body(14, 700));
  prepare(line, consentLine(c), text_roles::caption());
  texts.pack_start(title, Gtk::PACK_SHRINK);
  texts.pack_start(line, Gtk::PACK_SHRINK);
  row.pack_start(icon, Gtk::PACK_SHRINK);
  row.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
  setChild(row);
}

void clear(Gtk::Box& box) {
  for (Gtk::Widget* w : box.get_children()) {
    box.remove(*w);
    delete w;
  }
}

Gtk::Widget* consentTile(const AdminConsent& consent) { return Gtk::manage(new ConsentTile(consent)); }

}  // namespace quorvel::admin
