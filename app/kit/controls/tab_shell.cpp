/*
 * A tab row in a sideways scroller above a content area. Each tab's builder runs only when that
 * tab is shown, and the previous tab's widget is removed and destroyed first. Tab buttons, the
 * arrow keys and showTab all go through showTab, which keeps exactly one button active. A draw
 * handler that runs after the row paints edge fades.
 */
#include "kit/controls/tab_shell.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>

#include <algorithm>

#include "kit/theme/palette.h"

namespace quorvel {

TabShell::TabShell() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  set_name("tabs");
  get_style_context()->add_class("qv-tab-shell");
  tabRow.set_name("tab-row");
  atk_object_set_role(tabRow.get_accessible()->gobj(), ATK_ROLE_PAGE_TAB_LIST);
  // The scroller can move sideways but shows no scrollbar, and it never scrolls vertically.
  tabScroll.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  // Away from the window's edges, as the page's cards below.
  tabRow.set_margin_start(16);
  tabRow.set_margin_end(16);
  tabScroll.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  // Connected before the default handler, so both wheel directions scroll the row sideways.
  tabScroll.signal_scroll_event().connect(sigc::mem_fun(*this, &TabShell::onWheel), false);
  // Connected after the row has drawn, so the fades are painted on top of the tabs.
  tabScroll.signal_draw().connect(sigc::mem_fun(*this, &TabShell::drawFades), true);
  // Redraws the fades whenever the scroll range or position changes.
  tabScroll.get_hadjustment()->signal_changed().connect([this] { tabScroll.queue_draw(); });
  tabScroll.get_hadjustment()->signal_value_changed().connect([this] { tabScroll.queue_draw(); });
  tabScroll.get_style_context()->add_class("qv-transparent");
  tabScroll.add(tabRow);
  // The scrolled window wraps the box in a viewport. That viewport gets the transparent class and
  // follows keyboard focus sideways.
  if (auto* viewport = dynamic_cast<Gtk::Container*>(tabScroll.get_child())) {
    viewport->get_style_context()->add_class("qv-transparent");
    // A tab reached by the keyboard scrolls into view.
    viewport->set_focus_hadjustment(tabScroll.get_hadjustment());
  }
  pack_start(tabScroll, false, false);
  area.set_name("tab-content");
  pack_start(area, true, true);
  show_all();
}

TabShell::~TabShell() {
  // The built widget is taken out of the area before it is destroyed, so the box never holds a
  // dangling child.
  if (built) area.remove(*built);
  built.reset();
}

void TabShell::addTab(const std::string& title, Builder build) {
  auto b = std::make_unique<Gtk::ToggleButton>(title);
  b->set_name(title);
  b->get_style_context()->add_class("qv-tab");
  atk_object_set_role(b->get_accessible()->gobj(), ATK_ROLE_PAGE_TAB);
  int index = count();
  b->signal_toggled().connect([this, index] {
    // Setting the buttons inside showTab fires toggled again, and this guard keeps those signals
    // from re-entering it.
    if (!syncing) showTab(index);
  });
  b->signal_key_press_event().connect([this, index](GdkEventKey* e) { return onKey(e, index); }, false);
  tabRow.pack_start(*b, false, false);
  b->show();
  tabs.push_back({title, std::move(build), std::move(b)});
  // The first tab added is shown at once.
  if (shown < 0) showTab(0);
}

void TabShell::showTab(int index) {
  if (index < 0 || index >= count()) return;
  syncing = true;
  // The buttons are set again even for the tab already shown. Clicking the active tab turns it
  // off, and this line turns it back on.
  for (int i = 0; i < count(); ++i) tabs[i].button->set_active(i == index);
  syncing = false;
  if (index == shown) return;
  shown = index;
  // The tab left behind goes, with everything it was doing.
  if (built) {
    area.remove(*built);
    built.reset();
  }
  // A missing builder, or one that returns null, leaves the content area empty.
  built = tabs[index].build ? tabs[index].build() : nullptr;
  if (built) {
    area.pack_start(*built, true, true);
    built->show();
  }
}

bool TabShell::onWheel(GdkEventScroll* e) {
  auto adj = tabScroll.get_hadjustment();
  // When the row fits there is nothing to scroll, so the event goes on to the parent.
  if (adj->get_upper() - adj->get_page_size() <= adj->get_lower()) return false;
  double delta = 0;
  switch (e->direction) {
    case GDK_SCROLL_UP:
    case GDK_SCROLL_LEFT: delta = -1; break;
    case GDK_SCROLL_DOWN:
    case GDK_SCROLL_RIGHT: delta = 1; break;
    // Smooth scrolling uses whichever axis moved more.
    case GDK_SCROLL_SMOOTH: delta = std::abs(e->delta_x) > std::abs(e->delta_y) ? e->delta_x : e->delta_y; break;
  }
  // Each step moves 60 px. For example, value 100 with delta 1 becomes 160, clamped to upper −
  // page_size.
  double value = adj->get_value() + delta * 60;
  adj->set_value(std::clamp(value, adj->get_lower(), adj->get_upper() - adj->get_page_size()));
  return true;
}

bool TabShell::drawFades(const Cairo::RefPtr<Cairo::Context>& ctx) {
  // Drawn over the row: a fade into the page's colour where tabs are hidden.
  auto adj = tabScroll.get_hadjustment();
  const double w = tabScroll.get_allocated_width(), h = tabScroll.get_allocated_height();
  // The fade is 48 px wide, or a quarter of the width if that is smaller. A 120 px row gives a 30
  // px fade.
  const double fade = std::min(48.0, w / 4);
  cairo_t* cr = ctx->cobj();
  auto paint = [&](double from, double to) {
    cairo_pattern_t* p = cairo_pattern_create_linear(from, 0, to, 0);
    const Color& c = palette::background;
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 1);
    // The gradient is transparent at `from` and fully opaque at `to`, so the fade darkens toward
    // the edge.
    cairo_rectangle(cr, std::min(from, to), 0, std::abs(to - from), h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  };
  // The 0.5 px margin avoids a fade from rounding when the row is scrolled fully to one end.
  if (adj->get_value() > adj->get_lower() + 0.5) paint(fade, 0);
  if (adj->get_value() + adj->get_page_size() < adj->get_upper() - 0.5) paint(w - fade, w);
  // Returning false lets other draw handlers still run.
  return false;
}

bool TabShell::onKey(GdkEventKey* e, int index) {
  int next = index;
  if (e->keyval == GDK_KEY_Left || e->keyval == GDK_KEY_KP_Left) next = index - 1;
  else if (e->keyval == GDK_KEY_Right || e->keyval == GDK_KEY_KP_Right) next = index + 1;
  else return false;
  // At either end the key is consumed and the tab stays as it is.
  if (next < 0 || next >= count()) return true;
  showTab(next);
  tabs[next].button->grab_focus();
  return true;
}

}  // namespace quorvel
