#include "kit/widgets/aurora_background.h"

#include <algorithm>

#include "kit/widgets/paint.h"

namespace quorvel {

AuroraBackground::AuroraBackground(Color t)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), previous(t), current(t), crossFade(*this, 800, curves::easeInOut) {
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
  if (t < 1) glow(previous, 1 - t);
  glow(current, t);

  // Bottom-right violet glow, never changes.
  cairo_save(cr);
  cairo_rectangle(cr, w + 140 - 420, h + 220 - 420, 420, 420);
  cairo_clip(cr);
  paint::radialGlow(cr, w + 140 - 210, h + 220 - 210, 210, 210, palette::violet.withOpacity(0.13),
                    palette::violet.withOpacity(0));
  cairo_restore(cr);

  return Gtk::Box::on_draw(ctx);
}

}  // namespace quorvel
