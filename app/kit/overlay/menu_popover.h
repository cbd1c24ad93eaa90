#pragma once
// A short menu that opens from a button, in the kit's one menu look: a
// popover of plain entries (text in its colour, a soft hover, the kit's focus
// ring), each a menu item for assistive technology. While the menu is open
// the button's tooltip stays away, so it never covers the first entry.
#include <gtkmm/box.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <functional>
#include <string>

#include "kit/theme/palette.h"

namespace quorvel {

class MenuPopover {
 public:
  // Attaches a popover to `button`, which owns it from then on; this object
  // only adds the entries and may go once they are in.
  MenuPopover(Gtk::MenuButton& button, const std::string& tooltip);

  // An entry; `name` is its widget name (tests find entries by it).
  Gtk::Button& add(const std::string& label, std::function<void()> action, Color color = palette::text,
                   const std::string& name = "menu-entry");
  Gtk::Popover& popover() { return *menu; }

 private:
  Gtk::MenuButton& button;
  Gtk::Popover* menu;
  Gtk::Box* entries;
};

}  // namespace quorvel
