#pragma once
// What assistive technologies (and the end-to-end tests) read of a widget.
#include <atkmm/object.h>
#include <gtkmm/widget.h>

#include <string>

namespace quorvel {

// Gives `widget` an accessible name and, unless `role` is ROLE_INVALID, a role.
void setAccessibleName(Gtk::Widget& widget, const std::string& name, Atk::Role role = Atk::ROLE_INVALID);

}  // namespace quorvel
