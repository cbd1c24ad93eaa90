/*
 * CappedWidth measures its single child at no more than the cap. When given more room, it
 * allocates the child that capped width, centred horizontally. Heights are asked of the child at
 * the capped width, so wrapping content grows taller rather than wider.
 */
#include "kit/layout/capped_width.h"

#include <algorithm>

namespace quorvel {

CappedWidth::CappedWidth(int maxWidth) : cap(maxWidth) { set_has_window(false); }

Gtk::SizeRequestMode CappedWidth::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void CappedWidth::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_width(minimum, natural);
    // Natural width is capped but never below the child's minimum: cap 640 with a child of 300/900
    // gives 640, and with 700/900 gives 700.
    natural = std::max(minimum, capped(natural));
  }
}

void CappedWidth::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0, ignored = 0;
  // Height is asked for at the wrapper's minimum width; the natural width is not used.
  get_preferred_width_vfunc(width, ignored);
  get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void CappedWidth::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height_for_width(capped(width), minimum, natural);
}

void CappedWidth::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void CappedWidth::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  int width = capped(allocation.get_width());
  int childMinimum = 0, childNatural = 0;
  child->get_preferred_width(childMinimum, childNatural);
  width = std::max(width, childMinimum);
  // Given 1000 with cap 640, the child gets 640 at x + 180, and a child wider than the allocation
  // is placed at x. The offset starts from allocation.get_x() because the wrapper has no window of
  // its own.
  Gtk::Allocation inner(allocation.get_x() + std::max(0, (allocation.get_width() - width) / 2), allocation.get_y(),
                        width, allocation.get_height());
  child->size_allocate(inner);
}

}  // namespace quorvel
