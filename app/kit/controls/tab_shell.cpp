#include "kit/controls/tab_shell.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace quorvel {

TabShell::TabShell() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  set_name("tabs");
  get_style_context()->add_class("qv-tab-shell");
  tabRow.set_name("tab-row");
  atk_object_set_role(tabRow.get_accessible()->gobj(), ATK_ROLE_PAGE_TAB_LIST);
  tabScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  tabScroll.get_style_context()->add_class("qv-transparent");
  tabScroll.add(tabRow);
  if (auto* viewport = tabScroll.get_child()) viewport->get_style_context()->add_class("qv-transparent");
  pack_start(tabScroll, false, false);
  area.set_name("tab-content");
  pack_start(area, true, true);
  show_all();
}

TabShell::~TabShell() {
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
    if (!syncing) showTab(index);
  });
  b->signal_key_press_event().connect([this, index](GdkEventKey* e) { return onKey(e, index); }, false);
  tabRow.pack_start(*b, false, false);
  b->show();
  tabs.push_back({title, std::move(build), std::move(b)});
  if (shown < 0) showTab(0);
}

void TabShell::showTab(int index) {
  if (index < 0 || index >= count()) return;
  syncing = true;
  for (int i = 0; i < count(); ++i) tabs[i].button->set_active(i == index);
  syncing = false;
  if (index == shown) return;
  shown = index;
  // The tab left behind goes, with everything it was doing.
  if (built) {
    area.remove(*built);
    built.reset();
  }
  built = tabs[index].build ? tabs[index].build() : nullptr;
  if (built) {
    area.pack_start(*built, true, true);
    built->show();
  }
  if (onSwitch) onSwitch(index);
}

bool TabShell::onKey(GdkEventKey* e, int index) {
  int next = index;
  if (e->keyval == GDK_KEY_Left || e->keyval == GDK_KEY_KP_Left) next = index - 1;
  else if (e->keyval == GDK_KEY_Right || e->keyval == GDK_KEY_KP_Right) next = index + 1;
  else return false;
  if (next < 0 || next >= count()) return true;
  showTab(next);
  tabs[next].button->grab_focus();
  return true;
}

}  // namespace quorvel
