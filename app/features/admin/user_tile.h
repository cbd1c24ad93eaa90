#pragma once
// One user of the users tab: a status square, the e-mail (or Telegram id),
// the status, subscription end, traffic and paid amount, and a chevron. A
// tap opens the user's sheet.
#include <functional>

#include "api/admin_records.h"
#include "features/admin/admin_pieces.h"
#include "kit/controls/tap_card.h"

namespace quorvel::admin {

class UserTile : public TapCard {
 public:
  UserTile(const AdminUser& user, std::function<void()> onTap);

 private:
  GlassCard card{Insets::symmetric(14, 12)};
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  IconChip chip;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 3};
  Gtk::Label title, line;
  IconView chevron;
};

}  // namespace quorvel::admin
