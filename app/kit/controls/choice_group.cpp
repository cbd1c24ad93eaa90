/*
 * Builds one toggle button per label and keeps exactly the chosen one active. Clicks and arrow
 * keys go through pick, which updates the buttons through select and tells the owner. select on
 * its own changes the state silently.
 */
#include "kit/controls/choice_group.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace quorvel {

ChoiceGroup::ChoiceGroup(const std::vector<std::string>& labels, int selected, const char* styleClass,
                         const char* name)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_name(name);
  get_style_context()->add_class(styleClass);
  atk_object_set_role(get_accessible()->gobj(), ATK_ROLE_PANEL);
  for (size_t i = 0; i < labels.size(); ++i) {
    auto b = std::make_unique<Gtk::ToggleButton>(labels[i]);
    b->set_name(labels[i]);
    b->get_style_context()->add_class("qv-choice");
    atk_object_set_role(b->get_accessible()->gobj(), ATK_ROLE_RADIO_BUTTON);
    int index = int(i);
    // select calls set_active, which fires toggled. The syncing flag keeps that from running pick
    // again and recursing.
    b->signal_toggled().connect([this, index] {
      if (!syncing) pick(index);
    });
    // Connected before the default handler, so the arrow keys are caught before the button handles
    // them.
    b->signal_key_press_event().connect([this, index](GdkEventKey* e) { return onKey(e, index); }, false);
    pack_start(*b, false, false);
    buttons.push_back(std::move(b));
  }
  show_all();
  select(selected);
}

void ChoiceGroup::select(int index) {
  syncing = true;
  chosen = index;
  for (size_t i = 0; i < buttons.size(); ++i) {
    bool on = int(i) == index;
    buttons[i]->set_active(on);
    // Tab lands on the chosen option only; arrows move between them.
    buttons[i]->set_can_focus(on || index < 0);
  }
  syncing = false;
}

void ChoiceGroup::pick(int index) {
  bool changed = index != chosen;
  // Clicking the active button toggles it off. pick then runs with the same index, and select
  // turns it back on.
  select(index);  // a press on the chosen option keeps it chosen
  if ((changed || chooseAgain) && onChoose) onChoose(index);
}

bool ChoiceGroup::onKey(GdkEventKey* e, int index) {
  int next = index;
  if (e->keyval == GDK_KEY_Left || e->keyval == GDK_KEY_KP_Left) next = index - 1;
  else if (e->keyval == GDK_KEY_Right || e->keyval == GDK_KEY_KP_Right) next = index + 1;
  else return false;
  // At either end the key is consumed and the choice stays where it is.
  if (next < 0 || next >= count()) return true;
  pick(next);
  buttons[next]->grab_focus();
  return true;
}

}  // namespace quorvel
