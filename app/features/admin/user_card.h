#pragma once
// The first block of the staff chat: who wrote the ticket. A tap toggles
// between the short form (e-mail and device count) and the long one (each
// device, then what the user's app attached to the ticket).
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>

#include "api/support_thread.h"
#include "features/admin/admin_pieces.h"
#include "kit/controls/tap_card.h"

namespace quorvel::admin {

class UserCard : public TapCard {
 public:
  // `onToggle` learns the new state after each tap, so that the next card
  // built for the same screen starts the same way.
  UserCard(const SupportThread& thread, bool expanded, std::function<void(bool expanded)> onToggle);
  bool expanded() const { return open; }

 private:
  void toggle();
  void rebuild();

  nlohmann::json user;
  nlohmann::json devices;
  nlohmann::json diagnostics;
  bool open;
  std::function<void(bool)> toggled;
  GlassCard card{Insets::all(14)};
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box first{Gtk::ORIENTATION_HORIZONTAL, 10};
  IconView person;
  Gtk::Label email, count;
  IconView arrow;
  Gtk::Box more{Gtk::ORIENTATION_VERTICAL, 6};
};

// A diagnostic value as text: text as it is, other values in JSON form.
std::string diagnosticText(const nlohmann::json& value);

}  // namespace quorvel::admin
