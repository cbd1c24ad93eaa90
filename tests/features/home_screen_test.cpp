// The home page on a real AppState: the status table, the cards and how the
// page follows state changes, against the local backend where the account
// matters and the scripted engine for the connection.
#include "features/home/home_screen.h"

#include <gtest/gtest.h>

#include "features/home/home_format.h"
#include "support/ui/screens_harness.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;
using test::settle;
using test::spinUntil;

const std::string kFrankfurt =
    "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@127.0.0.1:9?security=reality&sni=www.example.localhost"
    "&pbk=eFgW1wzDn1zjuv6g_D93XjCXXoCWchuoEOQmCHPcN4Y&type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Германия%2C%20Франкфурт";

TEST(StatusTable, ColoursHeadingsAndDetails) {
  struct Case {
    VpnStatus status;
    std::optional<std::string> stage;
    RouteMode mode;
    Color color;
    const char* heading;
    const char* detail;
    bool fullTunnel = true;
  } cases[] = {
      {VpnStatus::disconnected, std::nullopt, RouteMode::smart, palette::accent, "Не подключено",
       "Нажмите, чтобы подключиться"},
      {VpnStatus::connecting, std::nullopt, RouteMode::smart, palette::warning, "Подключение…",
       "Готовим подключение · нажмите, чтобы отменить"},
      {VpnStatus::connecting, "Проверяем сервер", RouteMode::off, palette::warning, "Подключение…",
       "Проверяем сервер · нажмите, чтобы отменить"},
      {VpnStatus::connected, std::nullopt, RouteMode::smart, palette::success, "Защищено",
       "Сервисы РФ идут минуя VPN"},
      {VpnStatus::connected, "ignored", RouteMode::custom, palette::success, "Защищено",
       "Выбранные приложения идут минуя VPN"},
      // Through the system proxy no program can go around the VPN alone.
      {VpnStatus::connected, std::nullopt, RouteMode::custom, palette::success, "Защищено",
       "Без полного туннеля все приложения идут через VPN", false},
      {VpnStatus::connected, std::nullopt, RouteMode::off, palette::success, "Защищено",
       "Весь трафик идёт через VPN"},
      {VpnStatus::error, std::nullopt, RouteMode::custom, palette::danger, "Ошибка подключения",
       "Нажмите, чтобы подключиться"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusColor(c.status), c.color) << int(c.status);
    EXPECT_EQ(statusHeading(c.status), c.heading);
    EXPECT_EQ(statusDetail(c.status, c.stage, c.mode, c.fullTunnel), c.detail);
  }
}

TEST(FormatLeft, DaysHoursOrLessThanAnHour) {
  struct Case {
    std::chrono::seconds left;
    const char* text;
  } cases[] = {
      {23h + 59min, "23 ч."},
      {59min, "меньше часа"},
      {24h + 5h, "1 дн."},
      {0s, "меньше часа"},
      {1h, "1 ч."},
      {24h - 1s, "23 ч."},
      {24h, "1 дн."},
      {30 * 24h + 23h, "30 дн."},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLeft(c.left), c.text) << c.left.count();
}

class HomeScreenTest : public test::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
  }
};

TEST_F(HomeScreenTest, FollowsTheConnectionThroughTheRing) {
  offline();
  prefs->setStringList("servers_cache", {kFrankfurt});
  prefs->setString("auth_token", "t");
  prefs->setString("me_cache", R"({"status":"active","subscription_url":"https://m1.localhost/sub/x"})");
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);

  EXPECT_EQ(page.headingText(), "Не подключено");
  EXPECT_EQ(page.detailText(), "Нажмите, чтобы подключиться");
  EXPECT_EQ(page.tint(), palette::accent);
  EXPECT_EQ(page.ring().status(), VpnStatus::disconnected);

  // The controller drives the status; the page follows each announcement.
  st.status = VpnStatus::connecting;
  st.stage = "Подключаемся к серверу";
  st.notify();
  settle();
  EXPECT_EQ(page.headingText(), "Подключение…");
  EXPECT_EQ(page.detailText(), "Подключаемся к серверу · нажмите, чтобы отменить");
  EXPECT_EQ(page.tint(), palette::warning);
  EXPECT_EQ(page.ring().status(), VpnStatus::connecting);

  st.stage.reset();
  st.notify();
  settle();
  EXPECT_EQ(page.detailText(), "Готовим подключение · нажмите, чтобы отменить");

  st.status = VpnStatus::connected;
  st.notify();
  settle();
  EXPECT_EQ(page.headingText(), "Защищено");
  EXPECT_EQ(page.detailText(), "Сервисы РФ идут минуя VPN");
  EXPECT_EQ(page.tint(), palette::success);

  // A release on the ring calls toggleVpn: connected → stop.
  st.status = VpnStatus::connected;
  page.ring().pointerDown(100, 100);
  page.ring().pointerUp();
  ASSERT_TRUE(spinUntil([&] { return engine->count("disconnect") > 0; }, 10000));
}

TEST_F(HomeScreenTest, RingClickStartsAConnectAndShowsItsFailure) {
  offline();
  prefs->setStringList("servers_cache", {kFrankfurt});
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  // What the state announces; the page follows before the next frame.
  std::vector<VpnStatus> announced;
  auto listening = st.addListener([&] { announced.push_back(st.status); });
  test::clickCentre(page.ring());
  // Offline, the attempt ends with the controller's sentence in the notice.
  ASSERT_TRUE(spinUntil([&] { return st.status == VpnStatus::disconnected && st.lastError; }, 20000));
  settle();
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.front(), VpnStatus::connecting) << "the click starts a connect";
  ASSERT_NE(page.noticeCard(), nullptr);
  EXPECT_EQ(page.noticeCard()->text(), *st.lastError);
  EXPECT_EQ(page.headingText(), "Не подключено");
  ASSERT_TRUE(spinUntil([&] { return engine->pendingDisconnects() == 0; }, 5000));
  test::spinFor(200);
}

TEST_F(HomeScreenTest, WhitelistSwitchSubtitleAndFlip) {
  offline();
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  auto& card = page.whitelistCard();
  EXPECT_FALSE(card.toggle().get_active());
  EXPECT_EQ(card.subtitleText(), "Включайте, если сайты открываются только «из списка»");
  EXPECT_EQ(card.subtitleColor(), palette::mutedText);

  // On with no servers known yet: chosen automatically.
  prefs->setBool("whitelist_mode", true);
  st.notify();
  settle();
  EXPECT_TRUE(card.toggle().get_active());
  EXPECT_EQ(card.subtitleText(), "Сервер подбирается автоматически");

  // On with servers but none for whitelists: the warning.
  st.servers = {*VpnServer::tryParse(kFrankfurt)};
  st.notify();
  settle();
  EXPECT_EQ(card.subtitleText(), "Серверы для белых списков скоро появятся");
  EXPECT_EQ(card.subtitleColor(), palette::warning);
  EXPECT_EQ(page.serverCard().captionText(), "Сервер · обход белых списков");

  // Flipping the switch stores the mode through AppState.
  card.toggle().set_active(false);
  ASSERT_TRUE(spinUntil([&] { return !st.whitelistMode(); }, 5000));
  settle();
  EXPECT_EQ(card.subtitleText(), "Включайте, если сайты открываются только «из списка»");
}

TEST_F(HomeScreenTest, ServerCardShowsTheActiveServerAndItsPing) {
  offline();
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  auto& card = page.serverCard();
  EXPECT_EQ(card.nameText(), "Подбираем сервер…");
  EXPECT_FALSE(card.showsFlag());
  EXPECT_EQ(card.captionText(), "Сервер · автовыбор");

  VpnServer fra = *VpnServer::tryParse(kFrankfurt);
  st.servers = {fra};
  st.measuring = true;
  st.notify();
  settle();
  EXPECT_EQ(card.nameText(), fra.displayName());
  EXPECT_EQ(card.variantText(), fra.variantLabel());
  EXPECT_TRUE(card.showsFlag());
  EXPECT_EQ(card.flagIcon().flag(), fra.flag());
  EXPECT_TRUE(card.pingBadge().spinnerShown()) << "measuring with no ping known";

  st.measuring = false;
  st.pings[fra.url] = 79;
  st.notify();
  settle();
  EXPECT_EQ(card.pingBadge().text(), "79 мс");
  EXPECT_EQ(card.pingBadge().color(), palette::success);

  // A chosen server is no longer the automatic choice.
  prefs->setString("selected_server", fra.url);
  st.notify();
  settle();
  if (!st.autoServer()) {
    EXPECT_EQ(card.captionText(), "Сервер");
  }

  // A tap asks the router for the picker.
  card.tapTarget().clicked();
  int opened = int(std::count(router().asked.begin(), router().asked.end(), "server picker"));
  EXPECT_EQ(opened, 1);
  // The tap also measured (work on the state must end before it goes).
  ASSERT_TRUE(spinUntil([&] { return !st.measuring; }, 20000));
  test::spinFor(200);
}

TEST_F(HomeScreenTest, ErrorNoticeComesAndGoesWithLastError) {
  offline();
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  EXPECT_EQ(page.noticeCard(), nullptr);
  st.lastError = "Сервер не отвечает";
  st.notify();
  settle();
  ASSERT_NE(page.noticeCard(), nullptr);
  EXPECT_EQ(page.noticeCard()->text(), "Сервер не отвечает");
  EXPECT_TRUE(page.noticeCard()->get_mapped());
  st.lastError.reset();
  st.notify();
  settle();
  EXPECT_EQ(page.noticeCard(), nullptr);
}

TEST_F(HomeScreenTest, AccountNoticesAndSubscriptionFromTheBackend) {
  backend({"--app-build", "7", "--app-version", "1.2.0"});
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 1400);
  EXPECT_EQ(page.subscriptionCard(), nullptr) << "no card before the account is loaded";
  EXPECT_EQ(page.anchors().subscription, nullptr);
  EXPECT_EQ(page.tourSteps().size(), 4u);

  signIn("user@quorvel.test");
  ASSERT_TRUE(spinUntil([&] { return page.updateCard() && page.announcementCard(); }, 20000));

  auto* sub = page.subscriptionCard();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->headingText(), "Подписка активна");
  EXPECT_EQ(sub->emailText(), "user@quorvel.test");
  ASSERT_TRUE(st.account->timeLeft().has_value());
  EXPECT_NE(sub->timeLeftText().find(" дн."), std::string::npos);
  EXPECT_EQ(sub->payButton().labelText(), "Продлить подписку");
  if (st.account->devicesLimit > 0) {
    EXPECT_EQ(sub->devicesText(), "Устройств: " + std::to_string(st.account->devicesUsed) + " из " +
                                      std::to_string(st.account->devicesLimit));
  }
  EXPECT_EQ(page.tourSteps().size(), 5u);

  EXPECT_EQ(page.updateCard()->titleText(), "Доступно обновление 1.2.0");
  EXPECT_EQ(page.updateCard()->noteText(), "Откроется страница загрузки новой версии")
      << "a development build cannot update itself";
  EXPECT_EQ(page.announcementCard()->titleText(), st.announcement()->title);
  EXPECT_EQ(page.announcementCard()->bodyText(), st.announcement()->body);

  // The payment page of the domain in use.
  sub->payButton().clicked();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], st.api.endpoints().site() + "/#pay");

  // Closing the notices dismisses them in AppState.
  page.announcementCard()->closeButton().clicked();
  EXPECT_FALSE(st.announcement().has_value());
  settle();
  EXPECT_EQ(page.announcementCard(), nullptr);
  page.updateCard()->closeButton().clicked();
  EXPECT_FALSE(st.update().has_value());
  settle();
  EXPECT_EQ(page.updateCard(), nullptr);
}

TEST_F(HomeScreenTest, InactiveSubscriptionOffersPaymentWithoutTimeLeft) {
  backend();
  makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 1400);
  signIn("expired@quorvel.test");
  settle();
  auto* sub = page.subscriptionCard();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->headingText(), "Подписка не активна");
  EXPECT_EQ(sub->timeLeftText(), "");
  EXPECT_EQ(sub->payButton().labelText(), "Оплатить подписку");
  EXPECT_TRUE(sub->payButton().enabled()) << "never busy";
}

TEST_F(HomeScreenTest, SubscriptionCardLines) {
  using Clock = std::chrono::system_clock;
  Time now = Clock::from_time_t(Clock::to_time_t(Clock::now()));
  struct Case {
    std::optional<std::string> email;
    std::string status;
    std::optional<Time> expire;
    long long used, limit;
    const char* heading;
    const char* devices;
    const char* left;
    const char* button;
  } cases[] = {
      {"a@b.localhost", "active", now + 24h + 5h, 1, 3, "Подписка активна", "Устройств: 1 из 3", "1 дн.",
       "Продлить подписку"},
      {std::nullopt, "active", now + 59min, 0, 0, "Подписка активна", "", "меньше часа", "Продлить подписку"},
      {"c@d.localhost", "active", std::nullopt, 2, 5, "Подписка активна", "Устройств: 2 из 5", "",
       "Продлить подписку"},
      {"c@d.localhost", "active", now - 1h, 0, 2, "Подписка не активна", "Устройств: 0 из 2", "", "Оплатить подписку"},
      {"e@f.localhost", "disabled", now + 240h, 0, 0, "Подписка не активна", "", "", "Оплатить подписку"},
  };
  Endpoints endpoints;
  SubscriptionCard card(host, endpoints);
  test::Shown shown(card, 480, 200);
  for (const auto& c : cases) {
    Account a;
    a.email = c.email;
    a.status = c.status;
    a.expire = c.expire;
    a.devicesUsed = c.used;
    a.devicesLimit = c.limit;
    card.set(a, now);
    EXPECT_EQ(card.headingText(), c.heading) << c.status;
    EXPECT_EQ(card.emailText(), c.email.value_or(""));
    EXPECT_EQ(card.devicesText(), c.devices);
    EXPECT_EQ(card.timeLeftText(), c.left);
    EXPECT_EQ(card.payButton().labelText(), c.button);
  }
}

TEST_F(HomeScreenTest, PullAndKeysRefreshTheAccount) {
  backend();
  auto& st = makeState();
  auto owned = std::make_unique<HomeScreen>(context());
  HomeScreen& page = *owned;
  pages().setBottom(std::move(owned));
  test::Shown shown(pages(), 520, 900);
  signIn("user@quorvel.test");
  st.account.reset();

  // Pulling past the top of the list.
  g_signal_emit_by_name(page.scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  EXPECT_TRUE(page.refreshing());
  EXPECT_TRUE(page.refreshSpinner().get_visible());
  ASSERT_TRUE(spinUntil([&] { return !page.refreshing(); }, 20000));
  EXPECT_FALSE(page.refreshSpinner().get_visible());
  EXPECT_TRUE(st.account.has_value());

  // Overshooting the bottom does nothing.
  g_signal_emit_by_name(page.scroller().gobj(), "edge-overshot", GTK_POS_BOTTOM);
  EXPECT_FALSE(page.refreshing());

  // F5 and Ctrl+R on the window.
  const std::pair<guint, guint> keys[] = {{GDK_KEY_F5, 0}, {GDK_KEY_r, GDK_CONTROL_MASK}};
  for (auto [key, mods] : keys) {
    test::sendKey(shown.window, key, mods);
    EXPECT_TRUE(page.refreshing()) << "key " << key;
    ASSERT_TRUE(spinUntil([&] { return !page.refreshing(); }, 20000));
  }

  // Keys belong to the page in view: with another page on top they do not
  // reach the home page; once it is back in view they do again.
  pages().push(std::make_unique<Gtk::Label>("над главной"));
  settle();
  for (auto [key, mods] : keys) {
    test::sendKey(shown.window, key, mods);
    EXPECT_FALSE(page.refreshing()) << "key " << key << " reached a page out of view";
  }
  pages().pop();
  settle();
  test::sendKey(shown.window, GDK_KEY_F5, 0);
  EXPECT_TRUE(page.refreshing());
  ASSERT_TRUE(spinUntil([&] { return !page.refreshing(); }, 20000));
}

TEST_F(HomeScreenTest, TourOfferWaitsForTheAccountAndRecordsOnlyAShownTour) {
  backend();
  auto& st = makeState();
  {
    // No tour view registered: nothing shown, nothing recorded.
    HomeScreen page(context());
    test::Shown shown(page, 520, 900);
    test::spinFor(5800);
    EXPECT_FALSE(st.tourDone());
  }
  signIn("user@quorvel.test");
  std::vector<std::string> titles;
  router().tour = [&](std::vector<TourStep> steps) -> Task<void> {
    for (auto& s : steps) titles.push_back(s.title);
    co_return;
  };
  {
    HomeScreen page(context());
    test::Shown shown(page, 520, 900);
    ASSERT_TRUE(spinUntil([&] { return st.tourDone(); }, 5000));
    EXPECT_EQ(titles, (std::vector<std::string>{"Главная кнопка", "Обход белых списков", "Выбор сервера",
                                                "Настройки и маршрут", "Ваша подписка"}));
  }
  // Seen once: never offered again; settings can still replay it.
  titles.clear();
  {
    auto owned = std::make_unique<HomeScreen>(context());
    HomeScreen& page = *owned;
    pages().setBottom(std::move(owned));
    test::Shown shown(pages(), 520, 900);
    test::spinFor(1000);
    EXPECT_TRUE(titles.empty());
    page.settingsButton().clicked();
    ASSERT_EQ(router().asked.back(), "settings");
    router().startTour();
    ASSERT_TRUE(spinUntil([&] { return titles.size() == 5; }, 5000));
  }
}

TEST_F(HomeScreenTest, AnchorsAreTheFiveControls) {
  offline();
  makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  auto a = page.anchors();
  EXPECT_EQ(a.ring, &page.ring());
  EXPECT_EQ(a.whitelist, &page.whitelistCard());
  EXPECT_EQ(a.server, &page.serverCard());
  EXPECT_EQ(a.settings, &page.settingsButton());
  EXPECT_EQ(a.subscription, nullptr);
  EXPECT_EQ(page.ring().get_allocated_width(), 230);
  EXPECT_EQ(page.ring().get_allocated_height(), 230);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST_F(HomeScreenTest, AMinimisedWindowRestsThePulse) {
  offline();
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  st.status = VpnStatus::connected;
  st.notify();
  settle();
  EXPECT_TRUE(page.ring().pulsing());
  auto windowState = [&](GdkWindowState s) {
    GdkEvent* e = gdk_event_new(GDK_WINDOW_STATE);
    e->window_state.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(shown.window.gobj()))));
    e->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
    e->window_state.new_window_state = s;
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  windowState(GDK_WINDOW_STATE_ICONIFIED);
  EXPECT_FALSE(page.ring().pulsing());
  // Status changes while minimised do not start it either.
  st.status = VpnStatus::connecting;
  st.notify();
  settle();
  EXPECT_FALSE(page.ring().pulsing());
  windowState(GdkWindowState(0));
  EXPECT_TRUE(page.ring().pulsing());
  st.status = VpnStatus::disconnected;
  st.notify();
  settle();
  EXPECT_FALSE(page.ring().pulsing());
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Frames the window's clock draws while `ms` pass.
int framesDuring(Gtk::Window& window, unsigned ms) {
  GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(GTK_WIDGET(window.gobj())));
  int frames = 0;
  gulong id = g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](int* n) { ++*n; }), &frames);
  test::spinFor(ms);
  g_signal_handler_disconnect(clock, id);
  return frames;
}

TEST_F(HomeScreenTest, AnIdlePageDrawsNoFramesAndAConnectedOneDoes) {
  animations::setEnabled(true);
  offline();
  prefs->setStringList("servers_cache", {kFrankfurt});
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  // Let the first cross-fades end.
  test::spinFor(1500);
  EXPECT_EQ(framesDuring(shown.window, 600), 0) << "nothing moves on an idle, disconnected page";

  st.status = VpnStatus::connected;
  st.notify();
  settle();
  EXPECT_GT(framesDuring(shown.window, 600), 0) << "the ripples run while connected";

  st.status = VpnStatus::disconnected;
  st.notify();
  settle();
  test::spinFor(1500);
  EXPECT_EQ(framesDuring(shown.window, 600), 0);
}

}  // namespace
}  // namespace quorvel
