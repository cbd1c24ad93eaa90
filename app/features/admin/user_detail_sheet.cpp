/*
 * Shows one user's detail document in a resizable sheet. A LoadView fetches adminUserDetail(id)
 * and hands each result to fill, which rebuilds the content: devices, payments, then consents. The
 * height is kept as a share of the window, clamped between kOpenShare and kMaxShare. A drag on the
 * top strip changes that share, and every change of window height applies it again. An unlink goes
 * through a confirmation, then the page stack's writes, then a reload.
 */
#include "features/admin/user_detail_sheet.h"

#include <glib.h>
#include <gtkmm/button.h>

#include <algorithm>

#include "api/client.h"
#include "kit/icons/console_icons.h"
#include "kit/icons/support_icons.h"
#include "kit/theme/text_roles.h"
#include "shell/page_stack.h"

namespace quorvel::admin {

// The page stack takes ownership of the new sheet.
void showUserDetail(ApiClient& api, PageStack& pages, long long userId) {
  pages.present(std::make_unique<UserDetailSheet>(api, pages, userId));
}

UserDetailSheet::UserDetailSheet(ApiClient& client, PageStack& stack, long long userId)
    : Sheet("Пользователь"),
      api(client),
      pages(stack),
      id(userId),
      view([this] { return api.adminUserDetail(id); },
           [this](Gtk::Box& content, const nlohmann::json& document) { fill(content, document); }) {
  set_name("admin-user-detail");
  // The header is the grip: dragging it up or down resizes the sheet.
  grip.set_size_request(-1, 14);
  grip.set_name("admin-user-detail-grip");
  grip.get_accessible()->set_name("Потяните, чтобы изменить высоту");
  setHeader(grip);
  drag = Gtk::GestureDrag::create(panel());
  // In the capture phase the gesture sees presses before the child widgets do. A press it denies
  // outside the top strip goes on to them.
  drag->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag->signal_drag_begin().connect([this](double, double y) {
    // Only the top strip of the panel (handle and grip) drags.
    if (y > 40) {
      drag->set_state(Gtk::EVENT_SEQUENCE_DENIED);
      return;
    }
    // Updates give the offset from the drag's start, so the share is measured from the value saved
    // here, not added to step by step.
    dragStart = heightShare;
  });
  drag->signal_drag_update().connect([this](double, double dy) {
    // Dragging down gives a positive dy and shrinks the sheet. For example, height 1000, start 0.7
    // and dy = −100 give 0.8. The guard avoids dividing by zero before the first allocation.
    if (windowHeight > 0) setShare(dragStart - dy / windowHeight);
  });
  view.set_name("admin-user-detail-body");
  view.set_margin_start(20);
  view.set_margin_end(20);
  view.set_margin_bottom(20);
  view.content().set_spacing(10);
  // A failed load shows its sentence alone; the sheet loads again after an
  // unlink, or when opened anew.
  view.setRetry(false);
  setBody(view);
  show_all();
  load();
}

UserDetailSheet::~UserDetailSheet() = default;

void UserDetailSheet::setShare(double share) {
  // For example, 1.2 becomes 0.95 and 0.5 becomes 0.7.
  heightShare = std::clamp(share, kOpenShare, kMaxShare);
  applyHeight();
}

void UserDetailSheet::applyHeight() {
  if (windowHeight <= 0) return;
  // For example, a window 1000 px high at share 0.7 gives a panel of 700 − 10 = 690 px.
  setPanelHeight(int(windowHeight * heightShare) - 10);
}

void UserDetailSheet::on_size_allocate(Gtk::Allocation& a) {
  Sheet::on_size_allocate(a);
  // The height is applied again only when it changes, not on every allocation.
  if (a.get_height() != windowHeight) {
    windowHeight = a.get_height();
    // A new size request inside an allocation would be lost; ask after it.
    tasks.after(0, [this] { applyHeight(); });
  }
}

void UserDetailSheet::load() { view.load(); }

void UserDetailSheet::fill(Gtk::Box& content, const nlohmann::json& d) {
  // Each load replaces the content instead of adding to it.
  clear(content);
  auto* heading = label(users::detailTitle(d), QvTheme::heading(17));
  heading->set_selectable(true);
  content.pack_start(*heading, false, false);
  content.pack_start(*label(users::detailSubtitle(d), text_roles::secondary()), false, false);

  // A missing or non-array key gives an empty array, so its section shows its "none" line.
  auto listOf = [&](const char* key) {
    return d.contains(key) && d[key].is_array() ? d[key] : nlohmann::json::array();
  };
  auto caption = [&](const std::string& text) {
    auto* k = Gtk::manage(new Kicker(text));
    k->set_margin_top(8);
    content.pack_start(*k, false, false);
  };
  auto none = [&](const std::string& text) {
    content.pack_start(*label(text, text_roles::secondary()), false, false);
  };
  // The row is returned so that the caller can name it or add a button at its end.
  auto row = [&](Icon icon, Color color, const std::string& top, const std::string& bottom) {
    auto* r = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    texts->pack_start(*label(top, QvTheme::body(14, 600)), false, false);
    texts->pack_start(*label(bottom, text_roles::caption()), false, false);
    auto* i = Gtk::manage(new IconView(icon, 20, color));
    i->set_valign(Gtk::ALIGN_CENTER);
    r->pack_start(*i, false, false);
    r->pack_start(*texts, true, true);
    content.pack_start(*r, false, false);
    return r;
  };

  caption("Устройства");
  auto devices = listOf("devices");
  if (devices.empty()) none("нет");
  for (const auto& dev : devices) {
    std::string name = textOf(dev, "name");
    auto* r = row(support_icons::devices(), palette::accent, name, users::deviceSeen(dev));
    r->set_name("admin-detail-device");
    // Only a device with a numeric id gets an unlink button.
    if (auto deviceId = numberOf(dev, "id")) {
      auto* b = Gtk::manage(new Gtk::Button());
      b->set_name("admin-detail-unlink");
      b->set_relief(Gtk::RELIEF_NONE);
      b->set_tooltip_text("Отвязать");
      b->get_accessible()->set_name("Отвязать");
      b->get_style_context()->add_class("qv-icon-button");
      b->add(*Gtk::manage(new IconView(support_icons::detach(), 18, palette::danger)));
      long long devId = *deviceId;
      // The id and the name are captured by value, so the button does not depend on the JSON
      // document that a reload replaces.
      b->signal_clicked().connect([this, devId, name] { unlink(devId, name); });
      b->set_valign(Gtk::ALIGN_CENTER);
      r->pack_end(*b, false, false);
    }
  }

  caption("Оплаты");
  auto payments = listOf("payments");
  if (payments.empty()) none("нет");
  for (const auto& p : payments)
    row(console_icons::receipt(), textOf(p, "status") == "succeeded" ? palette::success : palette::mutedText,
        users::paymentHeadline(p), users::paymentStatusLine(p))
        ->set_name("admin-detail-payment");

  caption("Согласия");
  auto consents = listOf("consents");
  if (consents.empty()) none("нет записей (вход из приложения)");
  for (const auto& c : consents) {
    try {
      content.pack_start(*consentTile(AdminConsent::fromJson(c)), false, false);
    } catch (const std::exception&) {
      // A record the console cannot read is left out, not the whole sheet.
    }
  }
}

void UserDetailSheet::unlink(long long deviceId, const std::string& name) {
  tasks.run(unlinkNow(deviceId, name), "unlink device");
}

Task<void> UserDetailSheet::unlinkNow(long long deviceId, std::string name) {
  bool yes = co_await pages.confirm(
      "Отвязать устройство?",
      "«" + name + "» освободит место в лимите. Если на нём снова войдут в аккаунт, оно займёт место заново.",
      "Отвязать");
  // The sheet may have closed while the confirmation was open. Nothing is written then, nor when
  // the answer is no.
  if (isClosed() || !yes) co_return;
  // The unlinking is the application's: it ends when the sheet has gone.
  Pending<void> unlinked = pages.writes().start(api.adminUnlinkDevice(id, deviceId), "unlink device",
                                                [](const std::exception& e) { return "Не получилось: " + err(e); });
  try {
    co_await unlinked;
    // The messages go through the page stack, so they appear even when the sheet has closed.
    pages.showMessage("Устройство отвязано");
  } catch (const std::exception& e) {
    pages.showMessage("Не получилось: " + err(e));
  }
  // The old document stays until the new one arrives; should that load fail,
  // its sentence takes the old document's place, which no longer tells the truth.
  if (!isClosed()) view.reloadAfterChange();
}

}  // namespace quorvel::admin
