/*
 * Builds a card from an outer box styled by the theme, holding one padded inner box for the child.
 * The theme paints the body, and on_draw strokes the card's own outline over everything after the
 * children are drawn.
 */
#include "kit/widgets/glass_card.h"

#include <cmath>

#include "kit/theme/styles.h"
#include "kit/widgets/paint.h"

namespace quorvel {

GlassCard::GlassCard(Insets padding, Color outline)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), outlineColor(outline) {
  // The theme gives the gradient, radius, shadow and a clear 1 px border;
  // the outline colour is the card's own, so it is drawn here.
  get_style_context()->add_class(styles::glassCard);
  pack_start(inner, true, true);
  inner.show();
  setPadding(padding);
}

void GlassCard::setChild(Gtk::Widget& child) {
  // Only the previous child is removed from inner; this code does not destroy it.
  if (content) inner.remove(*content);
  content = &child;
  inner.pack_start(child, true, true);
}

void GlassCard::setPadding(Insets padding) {
  // The padding becomes margins on inner, rounded to whole pixels because GTK margins are
  // integers.
  inner.set_margin_start(int(std::lround(padding.left)));
  inner.set_margin_top(int(std::lround(padding.top)));
  inner.set_margin_end(int(std::lround(padding.right)));
  inner.set_margin_bottom(int(std::lround(padding.bottom)));
}

void GlassCard::setOutline(Color outline) {
  // An equal colour skips the redraw.
  if (outline == outlineColor) return;
  outlineColor = outline;
  queue_draw();
}

bool GlassCard::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  // The theme and the children draw first, so the outline lands on top.
  Gtk::Box::on_draw(ctx);
  cairo_t* cr = ctx->cobj();
  double w = get_allocated_width(), h = get_allocated_height();
  // Insetting by half the line width keeps the stroke inside the allocation. The radius shrinks by
  // the same amount so the outline stays concentric with the theme's corner.
  double half = metrics::cardOutline / 2;
  paint::roundedRect(cr, half, half, w - 2 * half, h - 2 * half, metrics::cardRadius - half);
  outlineColor.setSource(cr);
  cairo_set_line_width(cr, metrics::cardOutline);
  cairo_stroke(cr);
  return true;
}

}  // namespace quorvel
