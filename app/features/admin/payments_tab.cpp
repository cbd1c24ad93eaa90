/*
 * Payment cards and the tab that lists them. Each card takes its icon and colour from the payment
 * status, falls back to a dash when there is no e-mail, and shows the amount at the right. The
 * tab's loading list makes one card per payment, the tab's refresh calls load, and reload failures
 * appear in the message bar.
 */
#include "features/admin/payments_tab.h"

#include "api/client.h"
#include "kit/icons/console_icons.h"
#include "kit/icons/glyphs.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/icons.h"
#include "shell/page_stack.h"

namespace quorvel::admin {

namespace {

Icon paymentIcon(const std::string& status) {
  // Only "succeeded" and "canceled" have icons of their own; any other status, including an empty
  // one, shows the clock.
  if (status == "succeeded") return glyphs::check();
  if (status == "canceled") return icons::close();
  return console_icons::clock();
}

}  // namespace

PaymentCard::PaymentCard(const AdminPayment& p)
    : GlassCard(Insets::all(14)), icon(paymentIcon(p.status), 22, toneColor(paymentTone(p.status))) {
  set_name("admin-payment");
  Color c = toneColor(paymentTone(p.status));
  // A payment without an e-mail shows "—", and the same text starts the accessible name.
  std::string who = p.email.value_or("—");
  email.set_text(who);
  email.set_xalign(0);
  email.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(email, QvTheme::body(14, 700));
  line.set_text(paymentLine(p));
  line.set_xalign(0);
  styleLabel(line, text_roles::caption());
  amount.set_text(rub(p.amountRub));
  styleLabel(amount, QvTheme::body(15, 700, c));
  icon.set_valign(Gtk::ALIGN_CENTER);
  texts.pack_start(email, Gtk::PACK_SHRINK);
  texts.pack_start(line, Gtk::PACK_SHRINK);
  row.pack_start(icon, Gtk::PACK_SHRINK);
  // The text column expands, which pushes the amount to the card's right edge.
  row.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
  row.pack_end(amount, Gtk::PACK_SHRINK);
  setChild(row);
  // Reads like "who, amount, status text", using the amount exactly as formatted on the card.
  get_accessible()->set_name(who + ", " + amount.get_text() + ", " + paymentStatusText(p.status));
}

PaymentsTab::PaymentsTab(ApiClient& client, PageStack& pages)
    : TabScroll([this] { load(); }),
      api(client),
      payments([this]() { return api.adminPayments(); },
               [](const AdminPayment& p) -> std::unique_ptr<Gtk::Widget> { return std::make_unique<PaymentCard>(p); },
               40, 10) {
  set_name("admin-payments");
  payments.emptyState().set("Платежей пока нет", "");
  payments.setOnReloadFailed([&pages](const std::string& sentence) { pages.showMessage(sentence); });
  column().pack_start(payments, Gtk::PACK_SHRINK);
  show_all();
  load();
}

}  // namespace quorvel::admin
