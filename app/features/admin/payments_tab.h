#pragma once
// "Платежи": the latest payments, newest first, one card each.
#include <optional>
#include <string>
#include <vector>

#include "api/admin_records.h"
#include "features/admin/admin_pieces.h"
#include "kit/data/page_tasks.h"

namespace quorvel {
class ApiClient;
}

namespace quorvel::admin {

// One payment: a status icon, the e-mail, plan, days and date, the amount.
class PaymentCard : public GlassCard {
 public:
  explicit PaymentCard(const AdminPayment& payment);

 private:
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  IconView icon;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 3};
  Gtk::Label email, line, amount;
};

class PaymentsTab : public TabScroll {
 public:
  explicit PaymentsTab(ApiClient& api);
  void load();
  bool loading() const { return tasks.running() > 0; }

 private:
  Task<void> fetch();
  void rebuild();
  // What the error card's "Повторить" does: load again, once the card that
  // was pressed has left its handler (loading replaces it).
  std::function<void()> retry() {
    return [this] { tasks.after(0, [this] { load(); }); };
  }

  ApiClient& api;
  std::optional<std::vector<AdminPayment>> list;
  std::string errorText;
  Gtk::Box rows{Gtk::ORIENTATION_VERTICAL, 10};
  PageTasks tasks;
};

}  // namespace quorvel::admin
