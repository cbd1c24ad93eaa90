/*
 * Sets the name, and a role unless ROLE_INVALID, that assistive technologies read from the widget.
 */
#include "kit/widgets/accessible_name.h"

namespace quorvel {

void setAccessibleName(Gtk::Widget& widget, const std::string& name, Atk::Role role) {
  if (auto acc = widget.get_accessible()) {
    acc->set_name(name);
    if (role != Atk::ROLE_INVALID) acc->set_role(role);
  }
}

}  // namespace quorvel
