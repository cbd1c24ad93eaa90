/*
 * Pill lays out an optional dot and a label in a horizontal box and paints its own rounded fill
 * and outline before its children. The tint cross-fades from fromTint to toTint through tintFade,
 * whose value is read at each draw. setLook restyles the label at once and then either snaps to
 * the new tint or fades to it. The dot is drawn in its own canvas from toTint only, so it changes
 * at once while the fill and outline fade.
 */
#include "kit/widgets/pill.h"

#include <cmath>

#include "kit/widgets/label_style.h"
#include "kit/widgets/paint.h"

namespace quorvel {

namespace {
// How far the glow around the dot may paint beyond it.
constexpr int kGlowReach = 8;
constexpr double kGlowBlur = 6;
constexpr double kGlowOpacity = 0.7;
}  // namespace

Pill::Pill(const PillShape& s, Color tint, std::string text)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, int(std::lround(s.gap))),
      shape(s),
      fromTint(tint),
      toTint(tint),
      tintFade(*this, 250, curves::easeOut) {
  set_valign(Gtk::ALIGN_CENTER);
  int padX = int(std::lround(shape.padX)), padY = int(std::lround(shape.padY));
  if (shape.dot > 0) {
    int side = int(std::ceil(shape.dot));
    dot.set_size_request(side, side);
    dot.set_valign(Gtk::ALIGN_CENTER);
    dot.set_margin_start(padX);
    dot.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return drawDot(cr->cobj()); });
    // The glow reaches past the dot; let it draw there.
    dot.signal_size_allocate().connect([this](Gtk::Allocation& a) {
      // Widens only the dot's drawing clip by kGlowReach on every side, so the blurred glow is not
      // cut at the dot's edge while the layout size stays the dot's.
      Gtk::Allocation clip(a.get_x() - kGlowReach, a.get_y() - kGlowReach, a.get_width() + 2 * kGlowReach,
                           a.get_height() + 2 * kGlowReach);
      dot.set_clip(clip);
    });
    pack_start(dot, false, false);
  } else {
    // Without a dot, the label itself carries the start padding.
    label.set_margin_start(padX);
  }
  label.set_margin_end(padX);
  label.set_margin_top(padY);
  label.set_margin_bottom(padY);
  label.set_text(text);
  pack_start(label, false, false);
  tintFade.jumpTo(1);
  setLook(tint);
  show_all();
}

void Pill::setText(const std::string& text) { label.set_text(text); }

void Pill::setLook(Color tint, std::optional<Color> textColor, bool withGlow, bool animate) {
  glow = withGlow;
  TextStyle style = QvTheme::body(shape.textSize, shape.textWeight, textColor.value_or(tint));
  styleLabel(label, style);
  if (animate && !(tint == toTint)) {
    // Starts from the colour shown now, so a change in mid-fade continues from where it was
    // instead of jumping.
    fromTint = Color::lerp(fromTint, toTint, tintFade.value());
    toTint = tint;
    tintFade.jumpTo(0);
    tintFade.animateTo(1);
  } else {
    // Also taken when the tint is unchanged, even with animate: any running fade ends at once.
    fromTint = toTint = tint;
    tintFade.jumpTo(1);
  }
  dot.queue_draw();
  queue_draw();
}

bool Pill::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  Color tint = Color::lerp(fromTint, toTint, tintFade.value());
  double w = get_allocated_width(), h = get_allocated_height();
  if (shape.fillOpacity > 0) {
    paint::roundedRect(cr, 0, 0, w, h, shape.radius);
    tint.withOpacity(shape.fillOpacity).setSource(cr);
    cairo_fill(cr);
  }
  if (shape.outlineOpacity > 0) {
    // Inset by half a pixel so the 1 px stroke covers whole pixels; the radius shrinks to match.
    paint::roundedRect(cr, 0.5, 0.5, w - 1, h - 1, shape.radius - 0.5);
    tint.withOpacity(shape.outlineOpacity).setSource(cr);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  return Gtk::Box::on_draw(ctx);
}

bool Pill::drawDot(cairo_t* cr) {
  double w = dot.get_allocated_width(), h = dot.get_allocated_height();
  double cx = w / 2, cy = h / 2, r = shape.dot / 2;
  if (glow) paint::boxShadow(cr, cx - r, cy - r, 2 * r, 2 * r, r, toTint.withOpacity(kGlowOpacity), 0, 0, kGlowBlur);
  toTint.setSource(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
  return true;
}

}  // namespace quorvel
