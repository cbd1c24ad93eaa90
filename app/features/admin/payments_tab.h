#pragma once
// "Платежи": the latest payments, newest first, one card each.
#include <optional>
#include <string>
#include <vector>

#include "api/admin_records.h"
#include "features/admin/admin_pieces.h"
#include "kit/data/load_list.h"
#include "kit/layout/tab_scroll.h"

namespace quorvel {
class ApiClient;
class PageStack;
}  // namespace quorvel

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
  PaymentsTab(ApiClient& api, PageStack& pages);
  void load() { payments.load(); }
  bool loading() const { return payments.isLoading(); }
  LoadList<AdminPayment>& list() { return payments; }

 private:
  ApiClient& api;
  LoadList<AdminPayment> payments;
};

}  // namespace quorvel::admin
