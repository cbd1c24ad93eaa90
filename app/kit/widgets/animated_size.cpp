/*
 * Gives a single child a height that eases toward its natural height, and caps a vertical box's
 * natural width. AnimatedSize answers every height query through heightFor, which measures the
 * child and also steers a mutable Animation. Each animation step queues a resize, so GTK measures
 * again and gets the tween's current value. The child is always allocated its full natural height
 * and on_draw clips it to the box.
 */
#include "kit/widgets/animated_size.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

AnimatedSize::AnimatedSize(unsigned durationMs) : tween(*this, durationMs, curves::easeOut) {
  set_has_window(false);
  // A step of the animation changes the size asked for; inside a measurement
  // the new value is returned directly instead.
  tween.onStep([this] {
    // Inside heightFor the new value is already being returned, so queuing a resize there would
    // only ask for another measurement.
    if (!measuring) queue_resize();
  });
}

Gtk::SizeRequestMode AnimatedSize::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void AnimatedSize::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (auto* c = get_child(); c && c->get_visible()) c->get_preferred_width(minimum, natural);
}

void AnimatedSize::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void AnimatedSize::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minW = 0, natW = 0;
  get_preferred_width_vfunc(minW, natW);
  // Without a given width the natural width stands in, so a child whose natural width is 300 is
  // measured at 300.
  minimum = natural = heightFor(natW);
}

void AnimatedSize::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = heightFor(width);
}

int AnimatedSize::heightFor(int width) const {
  int target = 0;
  if (auto* c = get_child(); c && c->get_visible()) {
    int minH = 0;
    c->get_preferred_height_for_width(width, minH, target);
  }
  measuring = true;
  // With no earlier height, animations off or the box unmapped, the target is taken at once. A
  // running tween is retargeted only when its rounded target differs, and its current value is
  // shown. A settled box whose target changed starts from the old height: settled 80 and target
  // 120 shows 80 now and grows over the duration.
  if (!settled || !animations::enabled() || !get_mapped()) {
    // Nothing on screen to animate from: take the new height at once.
    if (tween.running()) tween.stop();
    settled = target;
    shown = target;
  } else if (tween.running()) {
    if (std::lround(tween.target()) != target) tween.animateTo(target);
    settled = target;
    shown = int(std::lround(tween.value()));
  } else if (target != *settled) {
    tween.jumpTo(*settled);
    tween.animateTo(target);
    shown = *settled;
    settled = target;
  } else {
    shown = target;
  }
  measuring = false;
  return shown;
}

void AnimatedSize::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  auto* c = get_child();
  if (!c || !c->get_visible()) return;
  int minH = 0, natH = 0;
  c->get_preferred_height_for_width(allocation.get_width(), minH, natH);
  // The child keeps its full height and is clipped while the box is smaller.
  Gtk::Allocation inner(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                        std::max(natH, allocation.get_height()));
  c->size_allocate(inner);
}

bool AnimatedSize::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  // The clip is the allocation, so the taller child is cut at the height the animation has
  // reached.
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  Gtk::Bin::on_draw(cr);
  cr->restore();
  return false;
}

CappedColumn::CappedColumn(int maxWidth, int spacing) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing), cap(maxWidth) {}

void CappedColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  // The natural width is the cap unless the children's minimum is larger: cap 480 with minimum 520
  // asks for 520.
  natural = std::max(minimum, cap);
}

}  // namespace quorvel
