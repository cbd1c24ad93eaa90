#pragma once
// The consent card: a check or a cross, "Согласие"/"Отказ" with the kind's
// label, and the grey line of particulars.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

#include "api/admin_records.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/icons.h"

namespace quorvel::admin {

class ConsentTile : public GlassCard {
 public:
  explicit ConsentTile(const AdminConsent& consent);
  std::string titleText() const { return title.get_text(); }
  std::string lineText() const { return line.get_text(); }

 private:
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  IconView icon;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 3};
  Gtk::Label title, line;
};

// A new consent card, owned by its container.
Gtk::Widget* consentTile(const AdminConsent& consent);

}  // namespace quorvel::admin
