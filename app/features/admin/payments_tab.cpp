#include "features/admin/payments_tab.h"

#include "api/client.h"

namespace quorvel::admin {

namespace {

Icon paymentIcon(const std::string& status) {
  if (status == "succeeded") return glyph::check();
  if (status == "canceled") return glyph::cross();
  return glyph::clock();
}

}  // namespace

PaymentCard::PaymentCard(const AdminPayment& p)
    : GlassCard(Insets::all(14)), icon(paymentIcon(p.status), 22, toneColor(paymentTone(p.status))) {
  set_name("admin-payment");
  Color c = toneColor(paymentTone(p.status));
  std::string who = p.email.value_or("—");
  email.set_text(who);
  email.set_xalign(0);
  email.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(email, QvTheme::body(14, 700));
  line.set_text(paymentLine(p));
  line.set_xalign(0);
  styleLabel(line, QvTheme::body(12, 400, palette::mutedText));
  amount.set_text(rub(p.amountRub));
  styleLabel(amount, QvTheme::body(15, 700, c));
  icon.set_valign(Gtk::ALIGN_CENTER);
  texts.pack_start(email, Gtk::PACK_SHRINK);
  texts.pack_start(line, Gtk::PACK_SHRINK);
  row.pack_start(icon, Gtk::PACK_SHRINK);
  row.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
  row.pack_end(amount, Gtk::PACK_SHRINK);
  setChild(row);
  get_accessible()->set_name(who + ", " + amount.get_text() + ", " + paymentStatusText(p.status));
}

PaymentsTab::PaymentsTab(ApiClient& client) : TabScroll([this] { load(); }), api(client) {
  set_name("admin-payments");
  column().pack_start(rows, Gtk::PACK_SHRINK);
  show_all();
  load();
}

void PaymentsTab::load() {
  errorText.clear();
  rebuild();
  tasks.run(fetch(), "payments load");
}

Task<void> PaymentsTab::fetch() {
  try {
    auto got = co_await api.adminPayments();
    list = std::move(got);
  } catch (const std::exception& e) {
    errorText = err(e);
  }
  rebuild();
}

void PaymentsTab::rebuild() {
  clear(rows);
  if (!errorText.empty()) {
    rows.pack_start(*Gtk::manage(new ErrorCard(errorText, retry())), Gtk::PACK_SHRINK);
  } else if (!list) {
    rows.pack_start(*Gtk::manage(new Loader()), Gtk::PACK_SHRINK);
  } else if (list->empty()) {
    auto* empty = label("Платежей пока нет", QvTheme::body(14, 400, palette::mutedText));
    empty->set_xalign(0.5);
    empty->set_margin_top(24);
    rows.pack_start(*empty, Gtk::PACK_SHRINK);
  } else {
    for (const auto& p : *list) rows.pack_start(*Gtk::manage(new PaymentCard(p)), Gtk::PACK_SHRINK);
  }
  rows.show_all();
}

}  // namespace quorvel::admin
