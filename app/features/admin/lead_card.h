#pragma once
// A company's request for a business account: the company with its status,
// the contact lines, the comment, and one chip per status it can move to.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>

#include "api/admin_records.h"
#include "features/admin/admin_pieces.h"
#include "kit/widgets/pill.h"

namespace quorvel::admin {

class LeadCard : public GlassCard {
 public:
  LeadCard(const AdminLead& lead, std::function<void(const std::string& status)> onMove);

 private:
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box first{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label company, details;
  Pill status;
  Gtk::Box chips{Gtk::ORIENTATION_HORIZONTAL, 8};
};

}  // namespace quorvel::admin
