/*
 * Keeps as children only the rows near the view, laid out at offsets built from per-item heights.
 * heights holds measured heights, with rowH as the guess for the rest; updateTops turns them into
 * a cached prefix array that rowTop, rowAtY and totalHeight read. syncRows compares the view band
 * of the enclosing scrolled window with the rows made, drops far rows and makes missing ones, then
 * placeRows allocates each at its top. Scrolling, allocation and focus moves all lead to syncRows,
 * and the list asks for the total height so the scroller's range covers every item.
 */
#include "kit/layout/virtual_list.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {
// Rows made beyond the view on each side, so a short scroll shows rows
// that already exist.
constexpr int kMarginRows = 3;
}  // namespace

// Each row is at least 1 px tall and the gap never negative, so tops strictly increase for the
// search in rowAtY.
VirtualList::VirtualList(int rowHeight, int spacing, MakeRow make, UpdateRow update)
    : leastH(std::max(1, rowHeight)),
      rowH(leastH),
      gap(std::max(0, spacing)),
      makeRow(std::move(make)),
      updateRow(std::move(update)) {
  // Without its own window, rows draw in the parent's window, so placeRows offsets them by the
  // list's own x and y.
  set_has_window(false);
  set_redraw_on_allocate(false);
  get_accessible()->set_role(Atk::ROLE_LIST);
}

VirtualList::~VirtualList() {
  // Cut first so the adjustment can no longer call syncRows on a list being destroyed.
  scrolled.disconnect();
  for (auto& [i, row] : made) row->unparent();
  made.clear();
}

// Every row goes, since an index may now mean another item, and every height is guessed again
// until measured.
void VirtualList::setCount(std::size_t count) {
  for (auto it = made.begin(); it != made.end();) {
    it->second->unparent();
    it = made.erase(it);
  }
  items = count;
  heights.assign(items, 0);
  topsStale = true;
  // lastFocused is kept only while it still names an item.
  if (lastFocused >= items) lastFocused = 0;
  queue_resize();
  syncRows();
}

void VirtualList::refresh(std::size_t index) {
  auto it = made.find(index);
  // An item without a row needs nothing here: makeRow builds its row when it comes into view.
  if (it == made.end() || !updateRow) return;
  updateRow(index, *it->second);
  // The update may change the row's content, so its height is measured again.
  measureRow(index, *it->second);
}

void VirtualList::refreshAll() {
  if (!updateRow) return;
  for (auto& [i, row] : made) {
    updateRow(i, *row);
    measureRow(i, *row);
  }
}

// tops[i] is the top of row i and tops[items] the end after the last gap. Example: three rows of
// 40 with gap 6 give 0, 46, 92, 138.
void VirtualList::updateTops() const {
  if (!topsStale && tops.size() == items + 1) return;
  tops.resize(items + 1);
  int y = 0;
  for (std::size_t i = 0; i < items; ++i) {
    tops[i] = y;
    y += heightOf(i) + gap;
  }
  tops[items] = y;
  topsStale = false;
}

int VirtualList::heightOf(std::size_t index) const {
  // A stored 0 means not measured yet; such rows, and indices past the vector, use the guess rowH.
  return index < heights.size() && heights[index] > 0 ? heights[index] : rowH;
}

int VirtualList::rowTop(std::size_t index) const {
  updateTops();
  // The index is clamped to items, so any index past the end gives the end.
  return tops[std::min(index, items)];
}

int VirtualList::totalHeight() const {
  if (items == 0) return 0;
  updateTops();
  // The gap after the last row is not part of the height: 138 - 6 = 132 in the example above.
  return std::max(0, tops[items] - gap);
}

std::size_t VirtualList::rowAtY(int y) const {
  if (items == 0) return 0;
  updateTops();
  // upper_bound finds the first top above y, and the row before it covers y, its trailing gap
  // included. With tops 0, 46, 92: y = 50 gives 1, y = 44 gives 0, and y past the end gives the
  // last row, 2.
  auto it = std::upper_bound(tops.begin(), tops.begin() + std::ptrdiff_t(items), y);
  std::size_t i = std::size_t(it - tops.begin());
  return i == 0 ? 0 : std::min(items - 1, i - 1);
}

void VirtualList::measureRow(std::size_t index, Gtk::Widget& row) {
  const int width = get_allocated_width();
  // Heights depend on the width, so nothing is measured before the list has a real one.
  if (width <= 1 || index >= heights.size()) return;
  int minimum = 0, natural = 0;
  row.get_preferred_width(minimum, natural);
  row.get_preferred_height_for_width(width, minimum, natural);
  // Never below leastH; an unchanged height returns without queueing a resize.
  const int h = std::max(leastH, natural);
  if (heights[index] == h) return;
  heights[index] = h;
  topsStale = true;
  heightsChanged = true;
  // The total height the list asks for has changed, so its parent must lay it out again.
  queue_resize();
}

Gtk::Widget* VirtualList::rowAt(std::size_t index) const {
  auto it = made.find(index);
  return it == made.end() ? nullptr : it->second.get();
}

std::pair<int, int> VirtualList::viewBand() const {
  const int height = totalHeight();
  // Finds the nearest scrolled window's view and translates the list's origin into it.
  GtkWidget* scroller = gtk_widget_get_ancestor(const_cast<GtkWidget*>(GTK_WIDGET(gobj())), GTK_TYPE_SCROLLED_WINDOW);
  GtkWidget* view = scroller ? gtk_bin_get_child(GTK_BIN(scroller)) : nullptr;
  int x = 0, y = 0;
  // Not realized or not translatable: the band starts at 0, empty inside a scroller and the list's
  // own height outside one.
  if (!view || !get_realized() ||
      !gtk_widget_translate_coordinates(const_cast<GtkWidget*>(GTK_WIDGET(gobj())), view, 0, 0, &x, &y))
    return {0, std::min(height, scroller ? 0 : get_allocated_height())};
  // y is where the list's top shows inside the view (negative once scrolled past).
  const int top = -y;
  const int bottom = top + gtk_widget_get_allocated_height(view);
  // Example: scrolled 500 px down with a view 300 tall, y is -500 and the band is 500 to 800,
  // clamped to the list.
  return {std::clamp(top, 0, height), std::clamp(bottom, 0, height)};
}

std::pair<std::size_t, std::size_t> VirtualList::visibleRange() const {
  auto [top, bottom] = viewBand();
  if (bottom <= top || items == 0) return {0, 0};
  std::size_t first = rowAtY(top);
  // The band's bottom is exclusive, so bottom - 1 picks the last row it touches.
  std::size_t last = std::min(items, rowAtY(bottom - 1) + 1);
  return {first, std::max(first, last)};
}

// The map owns each row and the list is its parent; a new row is shown and measured before it is
// returned.
Gtk::Widget& VirtualList::ensureRow(std::size_t index) {
  auto it = made.find(index);
  if (it != made.end()) return *it->second;
  auto row = makeRow(index);
  Gtk::Widget& ref = *row;
  made.emplace(index, std::move(row));
  ref.set_parent(*this);
  ref.show();
  // measureRows first, so a new width clears old heights and the first row sets the guess before
  // this row is measured.
  measureRows();
  measureRow(index, ref);
  return ref;
}

void VirtualList::measureRows() {
  const int width = get_allocated_width();
  if (width <= 1) return;
  if (width != measuredWidth) {
    // Heights measured at another width no longer hold.
    measuredWidth = width;
    std::fill(heights.begin(), heights.end(), 0);
    topsStale = true;
    for (auto& [i, row] : made) measureRow(i, *row);
  }
  // The guess is taken once, from the lowest index made, and can only raise rowH.
  if (measured || made.empty()) return;
  // The first row made tells how tall the rows not made yet probably are.
  measured = true;
  int minimum = 0, natural = 0;
  made.begin()->second->get_preferred_height_for_width(width, minimum, natural);
  if (natural > rowH) {
    rowH = natural;
    topsStale = true;
    queue_resize();
  }
}

void VirtualList::dropRow(std::size_t index) {
  auto it = made.find(index);
  if (it == made.end()) return;
  // Unparented before erase, so the widget leaves the container before the map destroys it.
  it->second->unparent();
  made.erase(it);
}

void VirtualList::syncRows() {
  // Rows wait for the list's place on screen: before it, any guess of what
  // shows would make rows for nothing.
  if (!makeRow || !get_realized() || get_allocated_width() <= 1) return;
  auto [top, bottom] = viewBand();
  std::size_t first = 0, last = 0;
  if (items > 0 && bottom > top) {
    const std::size_t from = rowAtY(top);
    // Example: rows 10 to 20 in view with the margin of 3 keep rows 7 to 23 made; near the top the
    // start stops at 0.
    first = from > std::size_t(kMarginRows) ? from - kMarginRows : 0;
    last = std::min(items, rowAtY(bottom) + 1 + kMarginRows);
  }
  // The focused row is kept even far from the view, so scrolling away does not destroy the widget
  // holding the focus.
  auto focused = focusedRow();
  std::vector<std::size_t> gone;
  for (auto& [i, row] : made)
    if ((i < first || i >= last) && !(focused && *focused == i)) gone.push_back(i);
  bool changed = !gone.empty();
  for (std::size_t i : gone) dropRow(i);
  for (std::size_t i = first; i < last; ++i)
    if (!made.count(i)) {
      ensureRow(i);
      changed = true;
    }
  // Rows are placed again only when the set of rows changed.
  if (changed) placeRows();
}

void VirtualList::placeRows() {
  Gtk::Allocation a = get_allocation();
  if (a.get_width() <= 1) return;
  for (auto& [i, row] : made) {
    int minimum = 0, natural = 0;
    row->get_preferred_width(minimum, natural);
    // GTK 3 expects a size query before size_allocate; the results are not used.
    row->get_preferred_height_for_width(a.get_width(), minimum, natural);
    // Each row gets the full width at its top, with the height from heightOf.
    Gtk::Allocation r(a.get_x(), a.get_y() + rowTop(i), a.get_width(), heightOf(i));
    row->size_allocate(r);
  }
  queue_draw();
}

void VirtualList::scrollTo(std::size_t index) {
  GtkWidget* scroller = gtk_widget_get_ancestor(GTK_WIDGET(gobj()), GTK_TYPE_SCROLLED_WINDOW);
  GtkWidget* view = scroller ? gtk_bin_get_child(GTK_BIN(scroller)) : nullptr;
  if (!view || !vadj) return;
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(gobj()), view, 0, 0, &x, &y)) return;
  const double value = vadj->get_value();
  const double page = gtk_widget_get_allocated_height(view);
  // top is the row's top in adjustment units: y already includes -value. The scroll is the least
  // needed: value 500, page 300 and a row 40 tall at 900 give 640.
  const double top = y + value + double(rowTop(index));
  const double height = heightOf(index);
  if (top < value) vadj->set_value(top);
  else if (top + height > value + page) vadj->set_value(top + height - page);
}

void VirtualList::focusRow(std::size_t index) {
  if (index >= items || !get_realized()) return;
  // Order matters: the scroll moves the band, syncRows makes its rows, ensureRow makes the target
  // if still outside, and placeRows allocates it before it takes the focus.
  scrollTo(index);
  syncRows();
  Gtk::Widget& row = ensureRow(index);
  placeRows();
  lastFocused = index;
  keepInView = index;
  // A row that cannot take the focus hands it to its first control.
  if (row.get_can_focus()) row.grab_focus();
  else row.child_focus(Gtk::DIR_TAB_FORWARD);
}

std::optional<std::size_t> VirtualList::focusedRow() const {
  // The window's focus, not the container's remembered focus child: that one
  // stays set after the focus has gone elsewhere.
  GtkWidget* top = gtk_widget_get_toplevel(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
  GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  if (!focus) return std::nullopt;
  for (auto& [i, row] : made) {
    GtkWidget* w = GTK_WIDGET(row->gobj());
    if (focus == w || gtk_widget_is_ancestor(focus, w)) return i;
  }
  return std::nullopt;
}

bool VirtualList::on_focus(Gtk::DirectionType direction) {
  if (auto inside = focusedRow()) {
    lastFocused = *inside;
    // Tab goes through the controls of the row first.
    if (direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_TAB_BACKWARD) {
      Gtk::Widget* row = rowAt(*inside);
      // Once the row has no further control in that direction, false lets the focus leave the
      // list.
      if (row && !row->has_focus() && row->child_focus(direction)) return true;
      return false;
    }
    // Tab leaves the list; arrows move within it.
    if (direction == Gtk::DIR_DOWN && *inside + 1 < items) {
      focusRow(*inside + 1);
      return true;
    }
    if (direction == Gtk::DIR_UP && *inside > 0) {
      focusRow(*inside - 1);
      return true;
    }
    return false;
  }
  if (items == 0 || !get_realized()) return false;
  // From outside, Tab returns to the row last focused, Down enters at the first row and Up at the
  // last.
  std::size_t target = lastFocused < items ? lastFocused : 0;
  if (direction == Gtk::DIR_DOWN) target = 0;
  if (direction == Gtk::DIR_UP) target = items - 1;
  Gtk::Widget& row = ensureRow(target);
  if (!takesFocus(row)) return false;  // rows that do not react stay out of the keyboard's way
  focusRow(target);
  return true;
}

bool VirtualList::on_key_press_event(GdkEventKey* event) {
  auto inside = focusedRow();
  if (!inside || items == 0) return Gtk::Container::on_key_press_event(event);
  const auto [first, last] = visibleRange();
  // A page is one less than the rows in view, at least 1: rows 10 to 20 in view (last 21) give 10.
  const std::size_t page = std::max<std::size_t>(1, last > first ? last - first - 1 : 1);
  std::optional<std::size_t> target;
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      if (*inside > 0) target = *inside - 1;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      if (*inside + 1 < items) target = *inside + 1;
      break;
    case GDK_KEY_Page_Up:
    // Page moves stop at the first and last rows instead of wrapping.
    case GDK_KEY_KP_Page_Up: target = *inside > page ? *inside - page : 0; break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: target = std::min(items - 1, *inside + page); break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: target = 0; break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: target = items - 1; break;
    default: return Gtk::Container::on_key_press_event(event);
  }
  // At either end Up and Down go on to what is above or below the list.
  if (!target) return Gtk::Container::on_key_press_event(event);
  focusRow(*target);
  return true;
}

// True when the row, or any visible and sensitive widget inside it, can take the focus.
bool VirtualList::takesFocus(Gtk::Widget& row) const {
  if (row.get_can_focus()) return true;
  auto* box = dynamic_cast<Gtk::Container*>(&row);
  if (!box) return false;
  for (Gtk::Widget* child : box->get_children())
    if (child->get_visible() && child->get_sensitive() && takesFocus(*child)) return true;
  return false;
}

void VirtualList::on_hierarchy_changed(Gtk::Widget* previousTop) {
  Gtk::Container::on_hierarchy_changed(previousTop);
  // A new ancestor can mean another scrolled window, so its adjustment is looked up again.
  findScroller();
}

void VirtualList::findScroller() {
  // The old connection is cut first, so a move between scrollers leaves one handler.
  scrolled.disconnect();
  vadj.reset();
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  if (!scroller) return;
  vadj = scroller->get_vadjustment();
  scrolled = vadj->signal_value_changed().connect([this] { syncRows(); });
}

// Height-for-width, but the height asked is the same at every width, read from tops.
Gtk::SizeRequestMode VirtualList::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

// The width asked is the widest among the rows made now; with none made it is 0.
void VirtualList::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  for (auto& [i, row] : made) {
    int m = 0, n = 0;
    row->get_preferred_width(m, n);
    minimum = std::max(minimum, m);
    natural = std::max(natural, n);
  }
}

void VirtualList::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = totalHeight();
}

void VirtualList::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void VirtualList::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void VirtualList::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // Cleared first, so only measurements made in this pass can keep keepInView set.
  heightsChanged = false;
  measureRows();
  syncRows();
  placeRows();
  if (keepInView) {
    if (*keepInView < items) scrollTo(*keepInView);
    // Once no height moved, the row stays where it is on its own.
    if (!heightsChanged || *keepInView >= items) keepInView.reset();
  }
}

void VirtualList::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  std::vector<GtkWidget*> children;
  // The children are collected first, since the callback may remove a row and erase it from made
  // during the loop.
  for (auto& [i, row] : made) children.push_back(GTK_WIDGET(row->gobj()));
  for (GtkWidget* c : children) callback(c, data);
}

void VirtualList::on_add(Gtk::Widget*) {
  // Rows come only from the list's own maker.
  g_warning("VirtualList makes its own rows");
}

// Only a row the list made is unparented and erased; any other widget is ignored.
void VirtualList::on_remove(Gtk::Widget* child) {
  for (auto it = made.begin(); it != made.end(); ++it)
    if (it->second.get() == child) {
      child->unparent();
      made.erase(it);
      return;
    }
}

// G_TYPE_NONE tells GTK the container takes no children through add.
GType VirtualList::child_type_vfunc() const { return G_TYPE_NONE; }

}  // namespace quorvel
