/*
 * Attaches a managed popover to a menu button and fills it with flat, left-aligned entries stacked
 * in a managed vertical box. Signal handlers capture the button and popover pointers rather than
 * this, so they go on working after the builder object is gone.
 */
#include "kit/overlay/menu_popover.h"

#include <gtkmm/label.h>

#include "kit/theme/theme.h"
#include "kit/widgets/label_style.h"

namespace quorvel {

MenuPopover::MenuPopover(Gtk::MenuButton& b, const std::string& tooltip)
    : button(b), menu(Gtk::manage(new Gtk::Popover(b))), entries(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2))) {
  menu->get_style_context()->add_class("qv-menu");
  entries->set_margin_start(6);
  entries->set_margin_end(6);
  entries->set_margin_top(6);
  entries->set_margin_bottom(6);
  menu->add(*entries);
  entries->show();
  button.set_tooltip_text(tooltip);
  button.set_popover(*menu);
  // The tooltip would sit over the first entry. (The handlers go with the
  // popover; this builder may not live as long.)
  Gtk::MenuButton* owner = &button;
  // Turning tooltips off and querying again hides a tooltip already on screen; setting the text
  // again on close brings it back.
  menu->signal_show().connect([owner] {
    owner->set_has_tooltip(false);
    owner->trigger_tooltip_query();
  });
  menu->signal_closed().connect([owner, tooltip] { owner->set_tooltip_text(tooltip); });
}

Gtk::Button& MenuPopover::add(const std::string& label, std::function<void()> action, Color color,
                              const std::string& name) {
  auto* entry = Gtk::manage(new Gtk::Button());
  auto* text = Gtk::manage(new Gtk::Label(label));
  text->set_xalign(0);
  styleLabel(*text, QvTheme::body(14, 600, color));
  entry->add(*text);
  entry->set_relief(Gtk::RELIEF_NONE);
  entry->get_style_context()->add_class("qv-menu-entry");
  entry->set_name(name);
  entry->get_accessible()->set_name(label);
  entry->get_accessible()->set_role(Atk::ROLE_MENU_ITEM);
  Gtk::Popover* popover = menu;
  // The popover closes before the action runs; an empty action only closes it.
  entry->signal_clicked().connect([popover, action = std::move(action)] {
    popover->popdown();
    if (action) action();
  });
  entries->pack_start(*entry, false, false);
  entry->show_all();
  return *entry;
}

}  // namespace quorvel
