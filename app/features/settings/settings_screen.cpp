/*
 * Builds the settings page and keeps it in step with the app state. The constructor lays out the
 * route card, the desktop switches, the tiles, the sign-out tile and the version label once, then
 * registers a coalesced listener that calls rebuild. rebuild re-reads the state and updates each
 * widget in place; no widget is created after construction. Actions go to the router, the host or
 * the state, and sign-out runs as a page task that awaits a write started on the page stack.
 */
#include "features/settings/settings_screen.h"

#include "kit/icons/settings_icons.h"
#include "kit/icons/glyphs.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/paint.h"
#include "runtime/async.h"
#include "runtime/errors.h"
#include "shell/host_services.h"
#include "runtime/errors.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/app_state.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/icons.h"

namespace quorvel {

// With seats, it counts the wards marked owned; otherwise it sums devicesUsed and devicesLimit
// over all wards. Example: seats 0 and wards using 2 of 3 and 1 of 2 devices give "Устройства
// сотрудников: 3 из 5". An empty list gives "0 из 0", or "0 из <seats>" when seats are set.
std::string corpSubtitle(int seats, const std::vector<CorpWard>& wards) {
  if (seats > 0) {
    long long owned = 0;
    for (const auto& w : wards) owned += w.owned ? 1 : 0;
    return "Учётки сотрудников: " + std::to_string(owned) + " из " + std::to_string(seats);
  }
  long long used = 0, limit = 0;
  for (const auto& w : wards) {
    used += w.devicesUsed;
    limit += w.devicesLimit;
  }
  return "Устройства сотрудников: " + std::to_string(used) + " из " + std::to_string(limit);
}

namespace {

// The count at the end of the support tile: white on the accent gradient.
class CountBadge : public Gtk::DrawingArea {
 public:
  CountBadge() { set_valign(Gtk::ALIGN_CENTER); }
  // Lays the number out again and sizes the pill to at least 22 px wide, otherwise text width plus
  // 14. Example: text 20 px wide gives 34 × 22.
  void setCount(int n) {
    count = n;
    layout = create_pango_layout(std::to_string(n));
    QvTheme::body(12, 800, palette::white).applyTo(layout->gobj());
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    set_size_request(std::max(22, w + 14), 22);
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override {
    cairo_t* cr = ctx->cobj();
    double w = get_allocated_width(), h = get_allocated_height();
    cairo_pattern_t* p = gradients::accent.pattern(0, 0, w, h);
    // The radius is half the height, capped at 20, so a 22 px badge gets 11 and reads as a pill.
    paint::roundedRect(cr, 0, 0, w, h, std::min(20.0, h / 2));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    int lw = 0, lh = 0;
    layout->get_pixel_size(lw, lh);
    // The text is centred in the allocated area, which can be larger than the requested size.
    cairo_move_to(cr, (w - lw) / 2, (h - lh) / 2);
    pango_cairo_show_layout(cr, layout->gobj());
    return true;
  }

 private:
  int count = 0;
  Glib::RefPtr<Pango::Layout> layout;
};

}  // namespace

class SettingsTile : public ListRow {
 public:
  SettingsTile(const std::string& title, Icon icon, Color color, std::function<void()> action,
               std::optional<Color> titleColor = std::nullopt, bool chevron = true)
      : ListRow(title), lead(std::move(icon), color), arrow(glyphs::chevron(), 20, palette::mutedText) {
    set_name(title);
    setLeading(lead);
    setTitleStyle(QvTheme::body(15, 700, titleColor.value_or(palette::text)));
    if (chevron) {
      trailingBox().pack_end(arrow, false, false);
      trailingBox().pack_end(badge, false, false);
      arrow.show();
      // The badge is kept out of show_all, so it appears only through setBadge.
      badge.set_no_show_all(true);
    }
    setOnActivate(std::move(action));
  }
  // The count replaces the chevron. A count of 1 or more shows the badge and hides the arrow; 0 or
  // a negative count does the opposite.
  void setBadge(int count) {
    badge.set_visible(count >= 1);
    arrow.set_visible(count < 1);
    if (count >= 1) badge.setCount(count);
  }
  bool badgeShown() const { return badge.get_visible(); }

 private:
  settings_icons::TileIcon lead;
  IconView arrow;
  CountBadge badge;
};

// The back action pops the page stack. Start-at-login goes through setStartAtLogin so its errors
// reach the message bar; the other two switches write straight to the state.
SettingsScreen::SettingsScreen(PageContext& context)
    : PageScaffold("Настройки", [&context] { context.pages.pop(); }, PageMargins{.maxWidth = kPageColumnMaxWidth}),
      ctx(context),
      modes([this](RouteMode m) { choose(m); }, [this] { ctx.router.openApps(); }),
      desktop({[this](bool on) { setStartAtLogin(on); }, [this](bool on) { ctx.state.setConnectAtStart(on); },
               [this](bool on) { ctx.state.setNotificationsOn(on); }}) {
  set_name("settings");
  routeCaption.set_halign(Gtk::ALIGN_START);
  routeCaption.set_margin_bottom(8);
  column().pack_start(routeCaption, false, false);
  column().pack_start(modes, false, false);
  desktopCaption.set_halign(Gtk::ALIGN_START);
  desktopCaption.set_margin_top(20);
  desktopCaption.set_margin_bottom(8);
  column().pack_start(desktopCaption, false, false);
  column().pack_start(desktop, false, false);

  tour = std::make_unique<SettingsTile>("Как пользоваться", settings_icons::schoolCap(), palette::success,
                                        [this] { ctx.router.closeAndStartTour(); });
  tour->setSubtitle("Показать подсказки ещё раз");
  support = std::make_unique<SettingsTile>("Поддержка", settings_icons::supportAgent(), palette::accent,
                                           [this] { ctx.router.openSupport(); });
  referral = std::make_unique<SettingsTile>("Пригласить друга", settings_icons::giftCard(), palette::success,
                                            [this] { ctx.router.openReferral(); });
  referral->setSubtitle("По 14 дней вам и другу");
  site = std::make_unique<SettingsTile>("Сайт и тарифы", settings_icons::globe(), palette::violet,
                                        [this] { ctx.host.openUrl(ctx.state.service().site()); });
  corp = std::make_unique<SettingsTile>("Сотрудники", settings_icons::group(), palette::violet,
                                        [this] { ctx.router.openCorp(); });
  admin = std::make_unique<SettingsTile>("Админ-панель", settings_icons::adminShield(), palette::warning,
                                         [this] { ctx.router.openAdmin(); });
  admin->setSubtitle("Статистика, серверы, заявки");
  for (auto* t : {tour.get(), support.get(), referral.get(), site.get(), corp.get(), admin.get()}) tiles.add(*t);
  tiles.set_margin_top(20);
  column().pack_start(tiles, false, false);

  logout = std::make_unique<SettingsTile>("Выйти из аккаунта", settings_icons::logout(), palette::danger,
                                          [this] { signOut(); }, palette::danger, false);
  exitGroup.add(*logout);
  exitGroup.set_margin_top(14);
  column().pack_start(exitGroup, false, false);

  version.set_name("version");
  version.set_margin_top(26);
  version.set_justify(Gtk::JUSTIFY_CENTER);
  styleLabel(version, text_roles::caption());
  column().pack_start(version, false, false);
  show_all();

  // rebuild also runs once right away, so the page shows the current state from the start.
  listening = ctx.state.addCoalescedListener([this] { rebuild(); });
  rebuild();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::rebuild() {
  const AppState& st = ctx.state;
  // A fullTunnel with no value counts as installed, so the custom row shows the program count.
  modes.set(st.routeMode(), st.directApps().size(), st.fullTunnel.value_or(true));
  desktop.set(st.startsAtLogin(), st.connectAtStart(), st.notificationsOn());
  support->setSubtitle(st.supportUnread >= 1 ? "Поддержка ответила — откройте" : "Напишите нам — ответим здесь");
  support->setBadge(st.supportUnread);
  site->setSubtitle(st.service().domain());
  // The corp and admin tiles are hidden through the group, not removed. The corp subtitle is
  // computed only while that tile is shown.
  tiles.setRowVisible(*corp, st.isCorpAdmin());
  if (st.isCorpAdmin()) corp->setSubtitle(corpSubtitle(st.corpSeats, st.corpWards));
  tiles.setRowVisible(*admin, st.account && st.account->isAdmin);
  auto v = ctx.host.appVersion();
  // Without a known version, the label reads just the product name.
  version.set_text(v ? "Quorvel VPN " + v->version + " (сборка " + std::to_string(v->build) + ")" : "Quorvel VPN");
}

void SettingsScreen::choose(RouteMode mode) {
  AppState& st = ctx.state;
  // The new mode is stored before the first wait; a reconnect that follows
  // is the state's work and outlives this page.
  spawn(st.setRouteMode(mode), "route mode");
  // Choosing custom with no programs stored also opens the program list; with programs stored,
  // only the mode changes.
  if (mode == RouteMode::custom && st.directApps().empty()) ctx.router.openApps();
}

void SettingsScreen::setStartAtLogin(bool on) {
  try {
    // Any std::exception from the state is turned into user text for the message bar.
    ctx.state.setStartsAtLogin(on);
  } catch (const std::exception& e) {
    // The switch went back with the announcement: it shows the file.
    ctx.pages.showMessage(userText(e));
  }
}

void SettingsScreen::signOut() {
  // Once: the tile stays off while the sign-out runs.
  if (!logout->get_sensitive()) return;
  logout->set_sensitive(false);
  tasks.run(signOutNow(), "sign-out");
}

Task<void> SettingsScreen::signOutNow() {
  // The logout is started on the page stack's writes; this coroutine only awaits its outcome.
  Pending<void> done = ctx.pages.writes().start(ctx.state.logout(), "sign-out");
  try {
    co_await done;
  } catch (const std::exception& e) {
    // On failure the tile is enabled again, so the person can try once more.
    logout->set_sensitive(true);
    ctx.pages.showMessage(userText(e));
    co_return;
  }
  // The root already shows the sign-in page and closed what was above it; a
  // settings page still open (no root around it) closes itself.
  if (ctx.pages.top() == this) ctx.pages.pop();
  else logout->set_sensitive(true);
}

}  // namespace quorvel
