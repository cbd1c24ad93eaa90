/*
 * Groups the kit's small custom widgets. setWidgetCss gives one widget its own CSS provider, which
 * GlassCard uses for its padding and border colour. styleLabel turns a TextStyle into label
 * attributes for GradientButton and the other labels. The painted widgets (spinner, gradient text,
 * icon chip, aurora background, logo) compute their geometry from their allocation at each draw.
 * They repaint through queue_draw or through an Animation whose value they read while drawing.
 * QvLogo hands the mark itself to QvLogoPainter, which draws on a 100-unit grid.
 */
#include "kit/widgets/ui.h"

#include <gtk/gtk.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

#include "kit/widgets/paint.h"

namespace quorvel {

namespace {

// Object-data key under which a widget's own CSS provider is kept, so a later call can find and
// remove it.
constexpr const char* kWidgetCssKey = "quorvel-widget-css";

// Formats a length with two decimals; 16 becomes "16.00px".
std::string px(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fpx", v);
  return buf;
}

}  // namespace

std::vector<std::string> setWidgetCss(Gtk::Widget& widget, const std::string& css) {
  GtkStyleContext* ctx = gtk_widget_get_style_context(widget.gobj());
  auto* old = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget.gobj()), kWidgetCssKey));
  // Removing the previous provider first keeps only the latest CSS in effect for this widget.
  if (old) gtk_style_context_remove_provider(ctx, GTK_STYLE_PROVIDER(old));
  GtkCssProvider* provider = gtk_css_provider_new();
  auto problems = loadCss(provider, css);
  // Above the application theme, so that per-widget values win.
  gtk_style_context_add_provider(ctx, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // Handing the reference to the widget's data means that replacing the data later, or destroying
  // the widget, unrefs the provider.
  g_object_set_data_full(G_OBJECT(widget.gobj()), kWidgetCssKey, provider, g_object_unref);
  return problems;
}

void styleLabel(Gtk::Label& label, const TextStyle& style) {
  PangoAttrList* attrs = style.attributes();
  gtk_label_set_attributes(label.gobj(), attrs);
  // The label takes its own reference to the list, so this one is dropped.
  pango_attr_list_unref(attrs);
}

// ---------------------------------------------------------------- GlassCard

GlassCard::GlassCard(Insets padding, Color outline)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), insets(padding), outlineColor(outline) {
  get_style_context()->add_class("qv-glass-card");
  restyle();
}

void GlassCard::setChild(Gtk::Widget& child) {
  // Only one child is kept: a previous one is removed before the new one is packed to fill the
  // card.
  if (content) remove(*content);
  content = &child;
  pack_start(child, true, true);
}

void GlassCard::setPadding(Insets padding) {
  insets = padding;
  restyle();
}

void GlassCard::setOutline(Color outline) {
  outlineColor = outline;
  restyle();
}

void GlassCard::restyle() {
  setWidgetCss(*this, "* { padding: " + px(insets.top) + " " + px(insets.right) + " " + px(insets.bottom) + " " +
                          px(insets.left) + "; border-color: " + outlineColor.css() + "; }");
}

// ---------------------------------------------------------- ProgressSpinner

ProgressSpinner::ProgressSpinner(double d, double stroke, Color c, std::optional<Color> bg)
    : diameter(d), strokeWidth(stroke), color(c), background(bg), turn(*this, 1400, curves::linear) {
  set_has_window(false);
  int side = int(std::ceil(diameter));
  // Requests a square of the diameter rounded up; 22 gives 22 × 22 and 10.5 gives 11 × 11.
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  turn.repeat();
}

void ProgressSpinner::setColor(Color c) {
  color = c;
  queue_draw();
}

bool ProgressSpinner::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double w = get_allocated_width(), h = get_allocated_height();
  // The stroke is centred on the path, so r keeps the stroke inside the diameter.
  double cx = w / 2, cy = h / 2, r = (diameter - strokeWidth) / 2;
  if (background) {
    background->setSource(cr);
    // The disc reaches two stroke widths beyond the arc's diameter; diameter 22 with stroke 2.4
    // gives radius 15.8.
    cairo_arc(cr, cx, cy, diameter / 2 + strokeWidth * 2, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // One turn per period; the arc breathes between a quarter and most of the
  // circle so the motion reads as progress, not as a static ring.
  double v = turn.value();
  double start = -M_PI / 2 + v * 2 * M_PI * 2;
  // The squared sine of πv makes the sweep 0.35π at v = 0 and v = 1, and 1.4π at v = 0.5.
  double sweep = M_PI * (0.35 + 1.05 * std::pow(std::sin(M_PI * v), 2));
  color.setSource(cr);
  cairo_set_line_width(cr, strokeWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, cx, cy, r, start, start + sweep);
  cairo_stroke(cr);
  return true;
}

// ----------------------------------------------------------- GradientButton

GradientButton::GradientButton(std::string label, Action onTap, bool busy)
    : action(std::move(onTap)),
      isBusy(busy),
      spinner(22, 2.4, palette::white),
      fade(*this, 200, curves::easeOut) {
  get_style_context()->add_class("qv-gradient-button");
  set_hexpand(true);
  set_relief(Gtk::RELIEF_NORMAL);
  text.set_text(label);
  text.set_ellipsize(Pango::ELLIPSIZE_END);
  TextStyle labelStyle = QvTheme::body(16, 700, palette::white);
  styleLabel(text, labelStyle);
  content.set_halign(Gtk::ALIGN_CENTER);
  content.set_valign(Gtk::ALIGN_CENTER);
  content.pack_start(text, false, false);
  content.pack_start(spinner, false, false);
  add(content);
  content.show();
  // Excluded from show_all, so refresh alone decides whether the text or the spinner shows.
  text.set_no_show_all(true);
  spinner.set_no_show_all(true);
  // The fade drives the whole button's opacity: 1 when enabled, 0.55 when not.
  fade.onStep([this] { set_opacity(fade.value()); });
  signal_clicked().connect([this] {
    // Insensitive buttons emit nothing, but keyboard activation and
    // gtk_button_clicked() reach here too; the rule is the same.
    if (enabled()) action();
  });
  // Starts at the final opacity so a new button does not fade in; refresh then animates toward
  // that same value.
  fade.jumpTo(enabled() ? 1.0 : 0.55);
  refresh();
}

void GradientButton::setLabel(const std::string& label) { text.set_text(label); }

void GradientButton::setOnTap(Action onTap) {
  action = std::move(onTap);
  refresh();
}

void GradientButton::setBusy(bool busy) {
  isBusy = busy;
  refresh();
}

void GradientButton::refresh() {
  set_sensitive(enabled());
  text.set_visible(!isBusy);
  spinner.set_visible(isBusy);
  fade.animateTo(enabled() ? 1.0 : 0.55);
}

// ------------------------------------------------------------- GradientText

GradientText::GradientText(std::string text, TextStyle s, Gradient g, bool upperCase)
    : shown(upperCase ? std::string(Glib::ustring(text).uppercase()) : std::move(text)),
      style(std::move(s)),
      gradient(g),
      upper(upperCase) {
  set_has_window(false);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  remeasure();
}

void GradientText::setText(const std::string& text) {
  std::string next = upper ? std::string(Glib::ustring(text).uppercase()) : text;
  // An equal text, after upper-casing, skips re-measuring and redrawing.
  if (next == shown) return;
  shown = std::move(next);
  remeasure();
  queue_draw();
}

Glib::RefPtr<Pango::Layout> GradientText::layout() {
  // Each call makes a fresh layout from the widget's Pango context, so font changes from style
  // updates are picked up.
  auto l = create_pango_layout(shown);
  style.applyTo(l->gobj());
  return l;
}

void GradientText::remeasure() {
  int w = 0, h = 0;
  layout()->get_pixel_size(w, h);
  // The size request follows the text's pixel size, so the widget asks for at least the room its
  // text needs.
  set_size_request(w, h);
}

void GradientText::on_style_updated() {
  // A theme or font change alters the measured size.
  Gtk::DrawingArea::on_style_updated();
  remeasure();
}

bool GradientText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto l = layout();
  int w = 0, h = 0;
  l->get_pixel_size(w, h);
  // The text is centred vertically in the allocation; horizontally it starts at x = 0, matching
  // the start alignment.
  double y = (get_allocated_height() - h) / 2.0;
  paint::gradientText(cr->cobj(), l->gobj(), 0, y, gradient);
  return true;
}

// Small, bold, widely spaced text, which the constructor below also upper-cases.
TextStyle Kicker::style() {
  TextStyle s;
  s.size = 11;
  s.weight = 700;
  s.letterSpacing = 1.8;
  return s;
}

Kicker::Kicker(const std::string& t) : GradientText(t, style(), gradients::wordmark, true) {}

TextStyle QvWordmark::style(double size) {
  TextStyle s;
  s.family = "Unbounded";
  // The font size is 0.82 of the requested size; 40 gives 32.8.
  s.size = 0.82 * size;
  s.weight = 700;
  s.letterSpacing = -0.3;
  return s;
}

QvWordmark::QvWordmark(double size) : GradientText("Quorvel", style(size), gradients::wordmark) {}

// ------------------------------------------------------------------ IconChip

IconChip::IconChip(Icon i, Color c, double s) : icon(std::move(i)), tint(c), size(s) {
  set_has_window(false);
  int side = int(std::ceil(size));
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void IconChip::setColor(Color c) {
  // The same colour causes no redraw.
  if (c == tint) return;
  tint = c;
  queue_draw();
}

void IconChip::setIcon(Icon i) {
  icon = std::move(i);
  queue_draw();
}

bool IconChip::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  // The chip is centred in whatever the allocation gives, and its corners are 0.3 of the side.
  double x = (get_allocated_width() - size) / 2, y = (get_allocated_height() - size) / 2;
  paint::roundedRect(cr, x, y, size, size, 0.3 * size);
  tint.withOpacity(0.13).setSource(cr);
  cairo_fill(cr);
  // A half-pixel inset keeps the 1 px outline on whole pixels.
  paint::roundedRect(cr, x + 0.5, y + 0.5, size - 1, size - 1, 0.3 * size - 0.5);
  tint.withOpacity(0.22).setSource(cr);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The icon takes 52% of the side and is centred: at size 40 it is 20.8 wide and sits 9.6 from
  // each edge.
  double iconSize = 0.52 * size;
  icon.paint(cr, x + (size - iconSize) / 2, y + (size - iconSize) / 2, iconSize, tint);
  return true;
}

// ---------------------------------------------------------- AuroraBackground

AuroraBackground::AuroraBackground(Color t)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), previous(t), current(t), crossFade(*this, 800, curves::easeInOut) {
  // Fully on the initial tint; previous equals current, so no fade is drawn at first.
  crossFade.jumpTo(1);
  set_hexpand(true);
  set_vexpand(true);
}

void AuroraBackground::setChild(Gtk::Widget& child) {
  if (content) remove(*content);
  content = &child;
  pack_start(child, true, true);
}

void AuroraBackground::setTint(Color t) {
  if (t == current) return;
  // Start from what shows now, so a change during a fade does not jump.
  double shown = crossFade.value();
  previous = Color::lerp(previous, current, shown);
  current = t;
  crossFade.jumpTo(0);
  crossFade.animateTo(1);
}

bool AuroraBackground::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double w = get_allocated_width(), h = get_allocated_height();
  palette::background.setSource(cr);
  cairo_paint(cr);

  // Top glow: a radial gradient over the band (-60, -180, w + 120, 460). As
  // a radial gradient on a box it is a circle whose radius is half the
  // band's shorter side, centred in the band.
  double bandW = w + 120, bandH = 460;
  // For w = 800 the band is 920 × 460, r = 230 and the centre is (400, 50); the band's height
  // bounds r once w exceeds 340.
  double cx = w / 2, cy = -180 + bandH / 2, r = std::min(bandW, bandH) / 2;
  double t = crossFade.value();
  auto glow = [&](const Color& tint, double weight) {
    if (weight <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, -60, -180, bandW, bandH);
    cairo_clip(cr);
    // Beyond the radius the gradient is transparent: paint only its square.
    cairo_rectangle(cr, cx - r, cy - r, 2 * r, 2 * r);
    cairo_clip(cr);
    paint::radialGlow(cr, cx, cy, r, r, tint.withOpacity(0.22 * weight), tint.withOpacity(0));
    cairo_restore(cr);
  };
  // The old tint fades out with weight 1 - t while the new one fades in with t; at t = 1 only the
  // current glow is painted.
  if (t < 1) glow(previous, 1 - t);
  glow(current, t);

  // Bottom-right violet glow, never changes.
  cairo_save(cr);
  // A 420 × 420 square centred at (w - 70, h + 10), so the glow extends past the widget's
  // bottom-right corner.
  cairo_rectangle(cr, w + 140 - 420, h + 220 - 420, 420, 420);
  cairo_clip(cr);
  paint::radialGlow(cr, w + 140 - 210, h + 220 - 210, 210, 210, palette::violet.withOpacity(0.13),
                    palette::violet.withOpacity(0));
  cairo_restore(cr);

  // Children are drawn after the background, above both glows.
  return Gtk::Box::on_draw(ctx);
}

// ------------------------------------------------------------- QvLogoPainter

void QvLogoPainter::paint(cairo_t* cr, double size) const {
  // A zero or negative size draws nothing.
  if (size <= 0) return;
  cairo_save(cr);
  // Work in hundredths of the width.
  double u = size / 100;
  // All coordinates below are on a 100 × 100 grid; size 64 gives a unit of 0.64.
  cairo_scale(cr, u, u);

  auto radial = [](double cx, double cy, double r, Color from, Color to) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(p, 1, to.r, to.g, to.b, to.a);
    return p;
  };
  auto linear = [](double x0, double y0, double x1, double y1, Color from, Color to) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(p, 1, to.r, to.g, to.b, to.a);
    return p;
  };
  // Fills the current path and then destroys the pattern, since the context keeps its own
  // reference to its source.
  auto fillWith = [cr](cairo_pattern_t* p) {
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  };

  // 1. Tile: radial gradient centred at alignment (-0.4, -0.6), radius 1.4 of
  //    the side.
  paint::roundedRect(cr, 0, 0, 100, 100, 23);
  // Centre (30, 20) and radius 140: the light spot sits near the top-left, and the gradient still
  // reaches the far corner.
  fillWith(radial(50 - 0.4 * 50, 50 - 0.6 * 50, 140, Color::argb(0xFF1E2947), Color::argb(0xFF070B14)));

  // 2. Outer ring, Success (left) to Accent (right) across its square.
  cairo_arc(cr, 50, 50, 33.5, 0, 2 * M_PI);
  cairo_set_line_width(cr, 4.5);
  // The gradient runs across the ring's bounding square, from x 16.5 to x 83.5.
  cairo_pattern_t* ring = linear(50 - 33.5, 50, 50 + 33.5, 50, palette::success, palette::accent);
  cairo_set_source(cr, ring);
  cairo_stroke(cr);
  cairo_pattern_destroy(ring);

  // 3. Bezel, top-left to bottom-right.
  cairo_arc(cr, 50, 50, 27.5, 0, 2 * M_PI);
  fillWith(linear(50 - 27.5, 50 - 27.5, 50 + 27.5, 50 + 27.5, Color::argb(0xFF5A6479), Color::argb(0xFF12161F)));

  // 4. Face: radial gradient at alignment (-0.24, -0.36) of its square,
  //    radius 0.7 of the square's side.
  cairo_arc(cr, 50, 50, 22, 0, 2 * M_PI);
  // Centre (44.72, 42.08), radius 30.8.
  fillWith(radial(50 - 0.24 * 22, 50 - 0.36 * 22, 0.7 * 44, Color::argb(0xFF2E3957), Color::argb(0xFF111726)));

  // 5. Power sign with round caps; the arc leaves a 1.5 rad gap at the top.
  palette::success.setSource(cr);
  cairo_set_line_width(cr, 4.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 50, 37.5);
  cairo_line_to(cr, 50, 48.5);
  cairo_stroke(cr);
  // The arc starts 0.75 rad clockwise of the top and ends 0.75 rad before the top, so the 1.5 rad
  // gap is centred on the vertical stroke.
  double start = -M_PI / 2 + 0.75;
  cairo_new_sub_path(cr);
  cairo_arc(cr, 50, 51.2, 11.6, start, start + 2 * M_PI - 1.5);
  cairo_stroke(cr);

  cairo_restore(cr);
}

// -------------------------------------------------------------------- QvLogo

QvLogo::QvLogo(double size, bool g) : side(size), glow(g) {
  set_has_window(false);
  int s = int(std::ceil(side));
  set_size_request(s, s);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void QvLogo::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  // Without glow the default clip stays. With glow, ext covers the shadow's reach at blur 0.4 ×
  // side plus its 0.1 × side downward offset, plus one pixel lost to truncation.
  if (!glow) return;
  // The glow reaches beyond the square; widen the area this widget may
  // draw in without changing its layout size.
  int ext = int(paint::shadowExtent(0.4 * side) + 0.1 * side) + 1;
  Gtk::Allocation clip = allocation;
  clip.set_x(allocation.get_x() - ext);
  clip.set_y(allocation.get_y() - ext);
  clip.set_width(allocation.get_width() + 2 * ext);
  clip.set_height(allocation.get_height() + 2 * ext);
  set_clip(clip);
}

bool QvLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  // Floored so the logo's square starts on a whole pixel.
  double x = std::floor((get_allocated_width() - side) / 2), y = std::floor((get_allocated_height() - side) / 2);
  if (glow) {
    paint::boxShadow(cr, x, y, side, side, 0.23 * side, palette::violet.withOpacity(0.35), 0, 0.1 * side,
                     0.4 * side);
    paint::roundedRect(cr, x, y, side, side, 0.23 * side);
    // The clip comes after the shadow, so the shadow spreads outside while the mark stays inside
    // the rounded square.
    cairo_clip(cr);
  }
  cairo_translate(cr, x, y);
  QvLogoPainter().paint(cr, side);
  return true;
}

}  // namespace quorvel
