/*
 * Builds the scrolling home page and keeps it in step with AppState. The constructor lays out the
 * top row, connect ring, status stack, whitelist card, notices box and server card, then registers
 * a coalesced listener that calls `rebuild`. `rebuild` recomputes the status colour and texts,
 * feeds each card, creates or drops the subscription card and notice cards, and reorders the list
 * through `placeCards`. Other ways in are pull-to-refresh and F5 or Ctrl+R, a guided tour offered
 * after the first map, and a window-state watch that pauses the ring's pulse. Page-bound work runs
 * through `tasks`; account refresh and updates use the pages' shared writes runner.
 */
#include "features/home/home_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include "features/home/home_format.h"
#include "kit/layout/pull_to_refresh.h"
#include "kit/theme/metrics.h"
#include "kit/theme/styles.h"
#include "kit/widgets/label_style.h"
#include "runtime/async.h"
#include "runtime/errors.h"
#include "kit/icons/screen_icons.h"
#include "shell/host_services.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

// The tour waits at most 20 × 250 ms = 5 s for the account, then 400 ms more.
constexpr int kTourPolls = 20;
constexpr unsigned kTourPollMs = 250;
constexpr unsigned kTourDelayMs = 400;

}  // namespace

HomeScreen::HomeScreen(PageContext& context)
    : ctx(context),
      state(context.state),
      settingsIcon(screen_icons::tune(), 21, palette::text),
      connectRing([this] { spawn(state.toggleVpn(), "connect toggle"); }, [this] { ctx.host.playTap(); }),
      whitelist([this](bool on) { spawn(state.setWhitelistMode(on), "whitelist mode"); }),
      server([this] { openServers(); }),
      spinner(28, 2.5, palette::accent, palette::surface) {
  get_style_context()->add_class("quorvel-home");

  // One always scrollable list, 20 from the sides, 8 at the top, 28 below.
  scroll.set_name("home-scroll");
  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroll.set_hexpand(true);
  scroll.set_vexpand(true);
  scroll.get_style_context()->add_class(styles::transparent);
  list.set_margin_start(metrics::pageSide);
  list.set_margin_end(metrics::pageSide);
  list.set_margin_top(8);
  list.set_margin_bottom(metrics::pageBottom);
  capped.add(list);
  scroll.add(capped);
  // Pulling the list runs `refresh` under the page's tasks, the same path as the reload keys.
  pullToRefresh(scroll, [this] { tasks.run(refresh(), "account refresh"); });

  settings.set_name("settings-button");
  settings.get_accessible()->set_name("Настройки");
  settings.set_relief(Gtk::RELIEF_NONE);
  settings.add(settingsIcon);
  settings.set_size_request(44, 44);
  settings.get_style_context()->add_class(styles::squareButton);
  settings.signal_clicked().connect([this] { openSettings(); });
  topRow.pack_end(settings, false, false);
  list.pack_start(topRow, false, false);

  connectRing.set_name("connect-ring");
  // The ring is announced as a toggle. `rebuild` sets its name and description from the status.
  connectRing.get_accessible()->set_role(Atk::ROLE_TOGGLE_BUTTON);
  connectRing.set_margin_top(30);
  list.pack_start(connectRing, false, false);

  // The status pair cross-fades when the status changes.
  statusStack.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  statusStack.set_transition_duration(250);
  statusStack.set_hhomogeneous(false);
  statusStack.set_vhomogeneous(false);
  statusStack.set_interpolate_size(true);
  statusStack.set_margin_top(22);
  // Two identical heading and detail pairs, "a" and "b". `showStatus` writes a new status into the
  // hidden pair and switches to it, so the old text fades out while the new one fades in.
  for (int i = 0; i < 2; ++i) {
    auto& p = pairs[i];
    p.heading.set_name("status-heading");
    p.detail.set_name("status-detail");
    p.heading.set_justify(Gtk::JUSTIFY_CENTER);
    p.heading.set_line_wrap(true);
    p.detail.set_justify(Gtk::JUSTIFY_CENTER);
    p.detail.set_line_wrap(true);
    p.box.pack_start(p.heading, false, false);
    p.box.pack_start(p.detail, false, false);
    statusStack.add(p.box, i == 0 ? "a" : "b");
  }
  list.pack_start(statusStack, false, false);

  whitelist.set_margin_top(20);
  list.pack_start(whitelist, false, false);

  notices.set_margin_top(12);
  // Hidden until `syncNotices` finds a card. `no_show_all` keeps the `show_all` below from
  // revealing an empty box.
  notices.set_no_show_all(true);
  list.pack_start(notices, false, false);

  server.set_margin_top(12);
  list.pack_start(server, false, false);

  setChild(overlay);
  overlay.add(scroll);
  spinner.set_halign(Gtk::ALIGN_CENTER);
  spinner.set_valign(Gtk::ALIGN_START);
  spinner.set_margin_top(14);
  spinner.set_no_show_all(true);
  spinner.set_name("refresh-spinner");
  spinner.get_accessible()->set_name("Обновление");
  overlay.add_overlay(spinner);

  show_all();
  // The first `rebuild` is called directly so the page is filled before any state change arrives.
  listening = state.addCoalescedListener([this] { rebuild(); });
  rebuild();
}

// The window-state handler lives on the toplevel window, which can outlive this page, so it is cut
// here.
HomeScreen::~HomeScreen() { windowState.disconnect(); }

void HomeScreen::rebuild() {
  VpnStatus s = state.status;
  Color c = statusColor(s);
  setTint(c);
  connectRing.setStatus(s, c);
  // Screen readers hear the ring as a toggle named after the status heading.
  connectRing.get_accessible()->set_name(statusHeading(s));
  // `appsApart` comes from whether the engine's tunnel is up.
  const std::string detail = statusDetail(s, state.stage, state.routeMode(), state.engine->tunUp());
  connectRing.get_accessible()->set_description(detail);
  showStatus(s, c, detail);

  // The warning needs a non-empty server list with no whitelist server; an empty list raises no
  // warning.
  whitelist.set(state.whitelistMode(), !state.servers.empty() && !state.hasWhitelistServers());

  syncNotices();

  std::optional<VpnServer> active = state.activeServer();
  // The caption follows a precedence: whitelist mode first, then automatic selection, then plain
  // "Сервер".
  std::string caption = state.whitelistMode() ? "Сервер · обход белых списков"
                        : state.autoServer()  ? "Сервер · автовыбор"
                                              : "Сервер";
  std::optional<int> ping;
  if (active) {
    // The ping is looked up by the server's URL; if none is recorded, the badge gets none.
    auto it = state.pings.find(active->url);
    if (it != state.pings.end()) ping = it->second;
  }
  server.set(active, caption, ping, state.measuring);

  // The subscription card is created on the first account and appended to the list, where
  // `placeCards` moves it. It is removed and destroyed when the account goes.
  if (state.account) {
    if (!subscription) {
      subscription = std::make_unique<SubscriptionCard>(ctx.host, state.service());
      subscription->set_margin_top(12);
      list.pack_start(*subscription, false, false);
    }
    subscription->set(*state.account);
  } else if (subscription) {
    list.remove(*subscription);
    subscription.reset();
  }
  // An ended subscription means an account exists and is inactive; no account counts as not ended.
  placeCards(state.account && !state.account->isActive());
}

void HomeScreen::placeCards(bool subscriptionEnded) {
  // An ended subscription comes first under the status, with the notice a
  // tap on the ring raised: both, and the way to pay, fit above the fold of
  // a 720 px tall window.
  std::vector<Gtk::Widget*> order{&topRow, &connectRing, &statusStack};
  // With an ended subscription, notices and the subscription card move above the whitelist and
  // server cards; otherwise the subscription card goes last.
  if (subscriptionEnded) order.insert(order.end(), {&notices, subscription.get(), &whitelist, &server});
  else order.insert(order.end(), {&whitelist, &notices, &server, subscription.get()});
  int position = 0;
  // A null subscription is skipped and `position` counts only present widgets. Without one, the
  // order is top row 0, ring 1, status 2, whitelist 3, notices 4, server 5.
  for (Gtk::Widget* w : order)
    if (w) list.reorder_child(*w, position++);
  // Margins swap so the first card under the status always gets 20 and the rest 12.
  whitelist.set_margin_top(subscriptionEnded ? 12 : 20);
  notices.set_margin_top(subscriptionEnded ? 20 : 12);
  if (subscription) subscription->set_margin_top(12);
}

void HomeScreen::showStatus(VpnStatus s, Color color, const std::string& detail) {
  auto style = [&](StatusPair& p) {
    p.heading.set_text(statusHeading(s));
    styleLabel(p.heading, QvTheme::heading(21, color));
    p.detail.set_text(detail);
    styleLabel(p.detail, QvTheme::body(14, 400, palette::mutedText));
  };
  // `shownStatus` is empty before the first call, so the first call always takes the switching
  // path below.
  if (shownStatus == s) {
    // Same status: only the detail line may have moved on (connect stages).
    style(pairs[shownPair]);
    return;
  }
  // The first call fills pair 0, which the stack already shows. After that, pairs alternate 0, 1,
  // 0 on each status change.
  bool first = !shownStatus.has_value();
  shownStatus = s;
  int next = first ? 0 : 1 - shownPair;
  style(pairs[next]);
  shownPair = next;
  statusStack.set_visible_child(pairs[next].box);
}

void HomeScreen::syncNotices() {
  // Error notice.
  if (state.lastError) {
    // One notice card is reused while an error persists. The pay action appears only when the
    // error text equals the sentence of the subscription-inactive rule; otherwise the action is
    // cleared.
    if (!notice) notice = std::make_unique<NoticeCard>();
    notice->setText(*state.lastError);
    // The ring refused for an ended subscription: the way to pay is right there.
    if (*state.lastError == ruleOf(FailureKind::subscriptionInactive).sentence)
      notice->setAction("Оплатить подписку", [this] { ctx.host.openUrl(payPageUrl(state.service())); });
    else
      notice->setAction("", {});
  } else {
    notice.reset();
  }
  // Update card: kept while the same update is offered, so a download in
  // progress survives unrelated changes.
  std::optional<AppUpdate> upd = state.update();
  // The update card is rebuilt only when build, URL or version differs. Any other state change
  // keeps the same card and its running download.
  if (!upd) {
    updateView.reset();
  } else if (!updateView || updateView->offered().build != upd->build || updateView->offered().url != upd->url ||
             updateView->offered().version != upd->version) {
    updateView = std::make_unique<UpdateCard>(state, ctx.host, ctx.pages.writes(), *upd);
  }
  // Announcement card.
  std::optional<Announcement> ann = state.announcement();
  if (ann) {
    // The announcement card is created once and refreshed with the current texts on each call.
    if (!announcementView)
      announcementView = std::make_unique<AnnouncementCard>([this] { state.dismissAnnouncement(); });
    announcementView->set(*ann);
  } else {
    announcementView.reset();
  }

  // Put the present cards in their order (a destroyed card has already left).
  int pos = 0;
  // The order is error, then update, then announcement. A card without a parent is packed first,
  // then moved to its slot.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{notice.get(), updateView.get(), announcementView.get()}) {
    if (!w) continue;
    if (!w->get_parent()) notices.pack_start(*w, false, false);
    notices.reorder_child(*w, pos++);
  }
  // The box shows only when at least one card is present.
  notices.set_visible(pos > 0);
}

HomeScreen::Anchors HomeScreen::anchors() {
  Anchors a;
  a.ring = &connectRing;
  a.whitelist = &whitelist;
  a.server = &server;
  a.settings = &settings;
  // Null when there is no account yet.
  a.subscription = subscription.get();
  return a;
}

std::vector<TourStep> HomeScreen::tourSteps() { return homeTourSteps(anchors()); }

Task<void> HomeScreen::showTour() {
  // Seen after any ending, skipping included; without a tour view there is
  // nothing to show, so nothing is recorded.
  co_await state.setTourDoneAfter(ctx.router.showTour(tourSteps()));
}

void HomeScreen::replayTour() { tasks.run(showTour(), "guided tour"); }

// `tourDone` is checked again after the waits, because the tour may have been recorded meanwhile,
// for example by `replayTour`.
Task<void> HomeScreen::maybeTour() {
  AppState* st = &state;
  if (st->tourDone()) co_return;
  // Give the account a moment to arrive, so the subscription step is there.
  for (int i = 0; i < kTourPolls && !st->account; ++i) co_await sleep(kTourPollMs);
  co_await sleep(kTourDelayMs);
  if (st->tourDone()) co_return;
  co_await showTour();
}

void HomeScreen::on_map() {
  AuroraBackground::on_map();
  // `tourOffered` makes the offer happen at most once per page, however often it is mapped.
  if (tourOffered) return;
  tourOffered = true;
  // After the first frame has been drawn.
  add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    tasks.run(maybeTour(), "tour offer");
    // Returning false removes the tick callback, so it runs a single time.
    return false;
  });
}

Task<void> HomeScreen::refresh() {
  // A refresh already running makes a second one return at once; the spinner overlays the top of
  // the list until it ends.
  if (isRefreshing) co_return;
  isRefreshing = true;
  spinner.show();
  // The account is the state's: it is read to the end when the page goes.
  Pending<void> refreshed = ctx.pages.writes().start(state.refreshAccount(), "account refresh");
  co_await refreshed;
  isRefreshing = false;
  spinner.hide();
}

void HomeScreen::openSettings() { ctx.router.openSettings(); }

void HomeScreen::openServers() {
  // Measures unless the last measurement is recent.
  spawn(state.measurePings(false), "ping measurement");
  ctx.router.openServerPicker();
}

void HomeScreen::on_hierarchy_changed(Gtk::Widget* previous) {
  AuroraBackground::on_hierarchy_changed(previous);
  // The old window's handler is dropped first, so it is never left connected; only a real toplevel
  // window gets a new one.
  windowState.disconnect();
  auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (top && top->get_is_toplevel()) {
    // The last argument `false` runs this handler before the default one.
    windowState = top->signal_window_state_event().connect(sigc::mem_fun(*this, &HomeScreen::onWindowState), false);
  }
}

bool HomeScreen::onWindowState(GdkEventWindowState* e) {
  // A minimised window shows nothing: the pulse rests until it is back.
  connectRing.setPaused((e->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0);
  // Returning false lets other handlers see the event too.
  return false;
}

bool HomeScreen::onPageKey(const GdkEventKey& key) {
  const GdkEventKey* e = &key;
  // Ctrl counts only when Control is the only default modifier held, so Ctrl+Shift+R or Ctrl+Alt+R
  // are not reloads.
  bool ctrl = (e->state & gtk_accelerator_get_default_mod_mask()) == GDK_CONTROL_MASK;
  // The Cyrillic ka keys sit on the R key in the Russian layout, so Ctrl+R works in either layout;
  // uppercase also covers Caps Lock.
  bool reload = e->keyval == GDK_KEY_F5 ||
                (ctrl && (e->keyval == GDK_KEY_r || e->keyval == GDK_KEY_R || e->keyval == GDK_KEY_Cyrillic_ka ||
                          e->keyval == GDK_KEY_Cyrillic_KA));
  // Keys other than reload return false, so other handlers still get them.
  if (!reload) return false;
  tasks.run(refresh(), "account refresh");
  return true;
}

}  // namespace quorvel
