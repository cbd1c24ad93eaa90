// The home page on a real AppState: the status table, the cards and how the
// page follows state changes, against the local backend where the account
// matters and the scripted engine for the connection.
#include "features/home/home_screen.h"

#include <gtest/gtest.h>

#include "features/home/home_format.h"
#include "support/ui/screens_harness.h"
#include "support/ui_find.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;
using test::settle;
using test::shownNamed;
using test::shownText;
using test::spinUntil;

// The page's parts as a person meets them: by accessible name, or the name
// the page gives a text or a card; null or empty while not shown.
ConnectRing& ring(Gtk::Widget& page) { return *shownNamed<ConnectRing>(page, "connect-ring"); }
// Found by accessible name, as a screen reader meets it, and dereferenced at once, so a missing
// switch fails the test hard.
Gtk::Switch& whitelistSwitch(Gtk::Widget& page) { return *test::accessible<Gtk::Switch>(page, "Обход белых списков"); }
// Reads the subtitle's drawn colour; an unreadable colour becomes a default Color, which then
// fails the closeness checks instead of crashing.
Color subtitleColor(Gtk::Widget& page) {
  return test::labelColor(*shownNamed<Gtk::Label>(page, "whitelist-subtitle")).value_or(Color{});
}
Gtk::Button& settingsButton(Gtk::Widget& page) { return *test::accessible<Gtk::Button>(page, "Настройки"); }
// The pointer is returned unchecked so tests can assert the notice is absent (null) as well as
// read its text.
NoticeCard* errorNotice(Gtk::Widget& page) { return shownNamed<NoticeCard>(page, "error-notice"); }
GradientButton& payButton(Gtk::Widget& page) { return *shownNamed<GradientButton>(page, "pay-button"); }
PingBadge& pingBadge(Gtk::Widget& card) { return *shownNamed<PingBadge>(card, "ping-badge"); }
// The refresh indicator is looked up by accessible name; its presence alone means a refresh is
// running.
bool refreshing(Gtk::Widget& page) { return test::findAccessible(page, "Обновление") != nullptr; }

// One server link pointing at the loopback address, so parsing and display work without reaching a
// real server; its fragment supplies the name the server card shows.
const std::string kFrankfurt =
    "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@127.0.0.1:9?security=reality&sni=www.example.localhost"
    "&pbk=eFgW1wzDn1zjuv6g_D93XjCXXoCWchuoEOQmCHPcN4Y&type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Германия%2C%20Франкфурт";

// Each row fixes a status, an optional connect stage, a route mode and the full-tunnel flag, and
// checks all three derived texts. The stage shows only while connecting (the connected row with
// "ignored" gets the mode text), and connecting without a stage falls back to a generic preparing
// line. Connected text follows the route mode, except custom mode without a full tunnel, where
// every app goes through the VPN.
TEST(StatusTable, ColoursHeadingsAndDetails) {
  struct Case {
    VpnStatus status;
    std::optional<std::string> stage;
    RouteMode mode;
    Color color;
    const char* heading;
    const char* detail;
    // Defaults to true so only the system-proxy row has to spell it out.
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
    // The status number is streamed so a failing row can be told apart.
    EXPECT_EQ(statusColor(c.status), c.color) << int(c.status);
    EXPECT_EQ(statusHeading(c.status), c.heading);
    EXPECT_EQ(statusDetail(c.status, c.stage, c.mode, c.fullTunnel), c.detail);
  }
}

// formatLeft truncates: 24 h or more gives whole days (29 h → "1 дн.", 30 days 23 h → "30 дн."),
// from 1 h to just under a day gives whole hours (23 h 59 min and 24 h − 1 s both → "23 ч."), and
// anything under an hour, zero included, gives the under-an-hour text.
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

// Fixture for the page tests; all setup comes from the shared screens harness.
class HomeScreenTest : public test::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
  }
};

// Seeds a cached server list, a token and a cached active account, then plays the controller's
// part by writing status and stage on the state and announcing each change.
TEST_F(HomeScreenTest, FollowsTheConnectionThroughTheRing) {
  // No backend is reachable here; connection calls go to the scripted engine.
  offline();
  prefs->setStringList("servers_cache", {kFrankfurt});
  prefs->setString("auth_token", "t");
  prefs->setString("me_cache", R"({"status":"active","subscription_url":"https://m1.localhost/sub/x"})");
  auto& st = makeState();
  HomeScreen page(context());
  // Shows the page in a 520 by 900 window so it is laid out and mapped before anything is read.
  test::Shown shown(page, 520, 900);

  EXPECT_EQ(shownText(page, "status-heading"), "Не подключено");
  EXPECT_EQ(shownText(page, "status-detail"), "Нажмите, чтобы подключиться");
  EXPECT_EQ(page.tint(), palette::accent);
  EXPECT_EQ(ring(page).status(), VpnStatus::disconnected);

  // The controller drives the status; the page follows each announcement.
  st.status = VpnStatus::connecting;
  st.stage = "Подключаемся к серверу";
  // The page updates only on an announcement; settle then runs the main loop so the new texts are
  // in place before they are read.
  st.notify();
  settle();
  EXPECT_EQ(shownText(page, "status-heading"), "Подключение…");
  EXPECT_EQ(shownText(page, "status-detail"), "Подключаемся к серверу · нажмите, чтобы отменить");
  EXPECT_EQ(page.tint(), palette::warning);
  EXPECT_EQ(ring(page).status(), VpnStatus::connecting);

  // With the stage cleared the detail falls back to the generic preparing line.
  st.stage.reset();
  st.notify();
  settle();
  EXPECT_EQ(shownText(page, "status-detail"), "Готовим подключение · нажмите, чтобы отменить");

  st.status = VpnStatus::connected;
  st.notify();
  settle();
  EXPECT_EQ(shownText(page, "status-heading"), "Защищено");
  EXPECT_EQ(shownText(page, "status-detail"), "Сервисы РФ идут минуя VPN");
  EXPECT_EQ(page.tint(), palette::success);

  // A release on the ring calls toggleVpn: connected → stop.
  st.status = VpnStatus::connected;
  ring(page).pointerDown(100, 100);
  ring(page).pointerUp();
  ASSERT_TRUE(spinUntil([&] { return engine->count("disconnect") > 0; }, 10000));
}

// With no backend a ring click must start a connect that fails and lands back at disconnected with
// the controller's error sentence.
TEST_F(HomeScreenTest, RingClickStartsAConnectAndShowsItsFailure) {
  offline();
  prefs->setStringList("servers_cache", {kFrankfurt});
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  // What the state announces; the page follows before the next frame.
  std::vector<VpnStatus> announced;
  // The handle is kept for the whole test; the listener records each announced status in order.
  auto listening = st.addListener([&] { announced.push_back(st.status); });
  test::clickCentre(ring(page));
  // Offline, the attempt ends with the controller's sentence in the notice.
  ASSERT_TRUE(spinUntil([&] { return st.status == VpnStatus::disconnected && st.lastError; }, 20000));
  settle();
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.front(), VpnStatus::connecting) << "the click starts a connect";
  ASSERT_NE(errorNotice(page), nullptr);
  // The notice shows the state's own error text unchanged.
  EXPECT_EQ(errorNotice(page)->text(), *st.lastError);
  EXPECT_EQ(shownText(page, "status-heading"), "Не подключено");
  // Lets the engine finish the disconnects the failed attempt queued, then spins a little longer
  // so no work on the state is left when the test ends.
  ASSERT_TRUE(spinUntil([&] { return engine->pendingDisconnects() == 0; }, 5000));
  test::spinFor(200);
}

// Walks the subtitle through three texts: off shows the hint in muted colour; on with no servers
// says the server is picked automatically; on with servers of which none suits whitelists shows
// the warning in warning colour and changes the server caption.
TEST_F(HomeScreenTest, WhitelistSwitchSubtitleAndFlip) {
  offline();
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  EXPECT_FALSE(whitelistSwitch(page).get_active());
  EXPECT_EQ(shownText(page, "whitelist-subtitle"), "Включайте, если сайты открываются только «из списка»");
  // Tolerance 1 allows for rounding in the drawn colour.
  EXPECT_TRUE(test::colorNear(subtitleColor(page), palette::mutedText, 1));

  // On with no servers known yet: chosen automatically.
  prefs->setBool("whitelist_mode", true);
  st.notify();
  settle();
  EXPECT_TRUE(whitelistSwitch(page).get_active());
  EXPECT_EQ(shownText(page, "whitelist-subtitle"), "Сервер подбирается автоматически");

  // On with servers but none for whitelists: the warning.
  st.servers = {*VpnServer::tryParse(kFrankfurt)};
  st.notify();
  settle();
  EXPECT_EQ(shownText(page, "whitelist-subtitle"), "Серверы для белых списков скоро появятся");
  EXPECT_TRUE(test::colorNear(subtitleColor(page), palette::warning, 1));
  EXPECT_EQ(shownText(page, "server-caption"), "Сервер · обход белых списков");

  // Flipping the switch stores the mode through AppState.
  whitelistSwitch(page).set_active(false);
  // The switch writes through AppState, which may finish later, so the test waits for the state to
  // report the mode off before checking the subtitle.
  ASSERT_TRUE(spinUntil([&] { return !st.whitelistMode(); }, 5000));
  settle();
  EXPECT_EQ(shownText(page, "whitelist-subtitle"), "Включайте, если сайты открываются только «из списка»");
}

// With no servers the card shows the picking text, no flag and the automatic caption; with a
// server it shows name, variant and flag taken from the parsed server, and the ping badge shows a
// spinner while measuring with no ping known, then the ping in ms in a colour chosen by its value
// (79 gives the success colour).
TEST_F(HomeScreenTest, ServerCardShowsTheActiveServerAndItsPing) {
  offline();
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  Gtk::Widget& card = *shownNamed(page, "server-card");
  EXPECT_EQ(shownText(card, "server-name"), "Подбираем сервер…");
  EXPECT_EQ(shownNamed(card, "server-flag"), nullptr);
  EXPECT_EQ(shownText(card, "server-caption"), "Сервер · автовыбор");

  VpnServer fra = *VpnServer::tryParse(kFrankfurt);
  st.servers = {fra};
  st.measuring = true;
  st.notify();
  settle();
  EXPECT_EQ(shownText(card, "server-name"), fra.displayName());
  EXPECT_EQ(shownText(card, "server-variant"), fra.variantLabel());
  ASSERT_NE(shownNamed(card, "server-flag"), nullptr);
  EXPECT_EQ(shownNamed<FlagIcon>(card, "server-flag")->flag(), fra.flag());
  EXPECT_TRUE(pingBadge(card).spinnerShown()) << "measuring with no ping known";

  st.measuring = false;
  // Pings are keyed by the server's URL.
  st.pings[fra.url] = 79;
  st.notify();
  settle();
  EXPECT_EQ(pingBadge(card).text(), "79 мс");
  EXPECT_EQ(pingBadge(card).color(), palette::success);

  // A chosen server is no longer the automatic choice.
  prefs->setString("selected_server", fra.url);
  st.notify();
  settle();
  // The caption is checked only when the state reports the server as no longer automatic.
  if (!st.autoServer()) {
    EXPECT_EQ(shownText(card, "server-caption"), "Сервер");
  }

  // A tap asks the router for the picker.
  shownNamed<Gtk::Button>(card, "server-button")->clicked();
  // Counts picker requests, so a tap that opened the picker twice fails as well.
  int opened = int(std::count(router().asked.begin(), router().asked.end(), "server picker"));
  EXPECT_EQ(opened, 1);
  // The tap also measured (work on the state must end before it goes).
  ASSERT_TRUE(spinUntil([&] { return !st.measuring; }, 20000));
  test::spinFor(200);
}

// The notice exists only while the state holds an error: shownNamed returns null once it is gone,
// and get_mapped confirms it is really on screen.
TEST_F(HomeScreenTest, ErrorNoticeComesAndGoesWithLastError) {
  offline();
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  EXPECT_EQ(errorNotice(page), nullptr);
  st.lastError = "Сервер не отвечает";
  st.notify();
  settle();
  ASSERT_NE(errorNotice(page), nullptr);
  EXPECT_EQ(errorNotice(page)->text(), "Сервер не отвечает");
  EXPECT_TRUE(errorNotice(page)->get_mapped());
  st.lastError.reset();
  st.notify();
  settle();
  EXPECT_EQ(errorNotice(page), nullptr);
}

// The backend runs with build 7 and version 1.2.0, so the update card names that version. Before
// sign-in there is no subscription card, no subscription anchor and four tour steps; the loaded
// account adds the card and a fifth step.
TEST_F(HomeScreenTest, AccountNoticesAndSubscriptionFromTheBackend) {
  backend({"--app-build", "7", "--app-version", "1.2.0"});
  auto& st = makeState();
  HomeScreen page(context());
  // A taller window so the cards below the ring fit.
  test::Shown shown(page, 520, 1400);
  EXPECT_EQ(shownNamed(page, "subscription-card"), nullptr) << "no card before the account is loaded";
  EXPECT_EQ(page.anchors().subscription, nullptr);
  EXPECT_EQ(page.tourSteps().size(), 4u);

  signIn("user@quorvel.test");
  // Waits for both cards, which arrive with the account data.
  ASSERT_TRUE(spinUntil([&] { return shownNamed(page, "update-card") && shownNamed(page, "announcement-card"); }, 20000));

  auto* sub = shownNamed(page, "subscription-card");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(shownText(*sub, "subscription-heading"), "Подписка активна");
  EXPECT_EQ(shownText(*sub, "subscription-email"), "user@quorvel.test");
  ASSERT_TRUE(st.account->timeLeft().has_value());
  // Only the unit is checked, since the number of days depends on the backend's expiry.
  EXPECT_NE(shownText(*sub, "subscription-left").find(" дн."), std::string::npos);
  EXPECT_EQ(payButton(*sub).labelText(), "Продлить подписку");
  // The devices line is expected only when the account has a limit.
  if (st.account->devicesLimit > 0) {
    EXPECT_EQ(shownText(*sub, "subscription-devices"), "Устройств: " + std::to_string(st.account->devicesUsed) + " из " +
                                      std::to_string(st.account->devicesLimit));
  }
  EXPECT_EQ(page.tourSteps().size(), 5u);

  EXPECT_EQ(shownText(page, "update-title"), "Доступно обновление 1.2.0");
  EXPECT_EQ(shownText(page, "update-note"), "Откроется страница загрузки новой версии")
      << "a development build cannot update itself";
  EXPECT_EQ(shownText(page, "announcement-title"), st.announcement()->title);
  EXPECT_EQ(shownText(page, "announcement-body"), st.announcement()->body);

  // The payment page of the domain in use.
  payButton(*sub).clicked();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], st.api.endpoints().site() + "/#pay");

  // Closing the notices dismisses them in AppState.
  test::accessible<Gtk::Button>(page, "Скрыть объявление")->clicked();
  EXPECT_FALSE(st.announcement().has_value());
  settle();
  EXPECT_EQ(shownNamed(page, "announcement-card"), nullptr);
  test::accessible<Gtk::Button>(page, "Скрыть обновление")->clicked();
  EXPECT_FALSE(st.update().has_value());
  settle();
  EXPECT_EQ(shownNamed(page, "update-card"), nullptr);
}

// An expired account gets the inactive heading, no time left and the pay label, with the button
// enabled.
TEST_F(HomeScreenTest, InactiveSubscriptionOffersPaymentWithoutTimeLeft) {
  backend();
  makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 1400);
  signIn("expired@quorvel.test");
  settle();
  auto* sub = shownNamed(page, "subscription-card");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(shownText(*sub, "subscription-heading"), "Подписка не активна");
  EXPECT_EQ(shownText(*sub, "subscription-left"), "");
  EXPECT_EQ(payButton(*sub).labelText(), "Оплатить подписку");
  EXPECT_TRUE(payButton(*sub).enabled()) << "never busy";
}

// Drives a standalone subscription card through account rows with one fixed now, covering each
// rule for heading, devices, time left and button label.
TEST_F(HomeScreenTest, SubscriptionCardLines) {
  using Clock = std::chrono::system_clock;
  // now is cut to whole seconds through time_t, so every expiry built from it falls on an exact
  // second.
  Time now = Clock::from_time_t(Clock::to_time_t(Clock::now()));
  // Rows: 29 h left gives "1 дн."; 59 min gives the under-an-hour text; no expiry gives no time
  // left; an expiry in the past or a status other than active gives the inactive heading and the
  // pay label; a limit of 0 hides the devices line.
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
  ServiceSite service(endpoints);
  // One card is reused for every row, so each set must replace all lines left by the previous row.
  SubscriptionCard card(host, service);
  test::Shown shown(card, 480, 200);
  for (const auto& c : cases) {
    Account a;
    a.email = c.email;
    a.status = c.status;
    a.expire = c.expire;
    a.devicesUsed = c.used;
    a.devicesLimit = c.limit;
    // Passing now explicitly keeps time left independent of when the test runs.
    card.set(a, now);
    EXPECT_EQ(shownText(card, "subscription-heading"), c.heading) << c.status;
    // A missing email shows as empty text.
    EXPECT_EQ(shownText(card, "subscription-email"), c.email.value_or(""));
    EXPECT_EQ(shownText(card, "subscription-devices"), c.devices);
    EXPECT_EQ(shownText(card, "subscription-left"), c.left);
    EXPECT_EQ(payButton(card).labelText(), c.button);
  }
}

// The page sits at the bottom of the page stack so it is the page in view and receives window
// keys. The account is dropped after sign-in so every refresh has to load it again.
TEST_F(HomeScreenTest, PullAndKeysRefreshTheAccount) {
  backend();
  auto& st = makeState();
  auto owned = std::make_unique<HomeScreen>(context());
  HomeScreen& page = *owned;
  pages().setBottom(std::move(owned));
  test::Shown shown(pages(), 520, 900);
  signIn("user@quorvel.test");
  // Cleared so the later check proves the pull reloaded it.
  st.account.reset();

  // Pulling past the top of the list.
  g_signal_emit_by_name((*shownNamed<Gtk::ScrolledWindow>(page, "home-scroll")).gobj(), "edge-overshot", GTK_POS_TOP);
  EXPECT_TRUE(refreshing(page));
  EXPECT_NE(shownNamed(page, "refresh-spinner"), nullptr);
  ASSERT_TRUE(spinUntil([&] { return !refreshing(page); }, 20000));
  EXPECT_EQ(shownNamed(page, "refresh-spinner"), nullptr);
  EXPECT_TRUE(st.account.has_value());

  // Overshooting the bottom does nothing.
  g_signal_emit_by_name((*shownNamed<Gtk::ScrolledWindow>(page, "home-scroll")).gobj(), "edge-overshot", GTK_POS_BOTTOM);
  EXPECT_FALSE(refreshing(page));

  // F5 and Ctrl+R on the window.
  const std::pair<guint, guint> keys[] = {{GDK_KEY_F5, 0}, {GDK_KEY_r, GDK_CONTROL_MASK}};
  for (auto [key, mods] : keys) {
    test::sendKey(shown.window, key, mods);
    EXPECT_TRUE(refreshing(page)) << "key " << key;
    ASSERT_TRUE(spinUntil([&] { return !refreshing(page); }, 20000));
  }

  // Keys belong to the page in view: with another page on top they do not
  // reach the home page; once it is back in view they do again.
  pages().push(std::make_unique<Gtk::Label>("над главной"));
  settle();
  for (auto [key, mods] : keys) {
    test::sendKey(shown.window, key, mods);
    EXPECT_FALSE(refreshing(page)) << "key " << key << " reached a page out of view";
  }
  pages().pop();
  settle();
  test::sendKey(shown.window, GDK_KEY_F5, 0);
  EXPECT_TRUE(refreshing(page));
  ASSERT_TRUE(spinUntil([&] { return !refreshing(page); }, 20000));
}

// A page with no tour view registered and no account shows nothing and leaves the tour not done
// after 5.8 s. After sign-in a registered tour receives the five steps and marks it done. A third
// page offers nothing, though the router can still start the tour on request.
TEST_F(HomeScreenTest, TourOfferWaitsForTheAccountAndRecordsOnlyAShownTour) {
  backend();
  auto& st = makeState();
  {
    // No tour view registered: nothing shown, nothing recorded.
    HomeScreen page(context());
    test::Shown shown(page, 520, 900);
    // Long enough that an offer, had one been made, would have arrived.
    test::spinFor(5800);
    EXPECT_FALSE(st.tourDone());
  }
  signIn("user@quorvel.test");
  std::vector<std::string> titles;
  // The tour callback only records step titles and returns at once.
  router().tour = [&](std::vector<TourStep> steps) -> Task<void> {
    for (auto& s : steps) titles.push_back(s.title);
    co_return;
  };
  {
    HomeScreen page(context());
    test::Shown shown(page, 520, 900);
    // tourDone becomes true once the tour has been shown.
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
    // A second with no titles recorded shows no offer was made.
    test::spinFor(1000);
    EXPECT_TRUE(titles.empty());
    settingsButton(page).clicked();
    ASSERT_EQ(router().asked.back(), "settings");
    // Replays the tour as settings would; all five steps come again.
    router().startTour();
    ASSERT_TRUE(spinUntil([&] { return titles.size() == 5; }, 5000));
  }
}

// Offline there is no account, so the subscription anchor is null while the other four point at
// the page's controls; the ring is allocated 230 by 230 in a 520-wide window.
TEST_F(HomeScreenTest, AnchorsAreTheFiveControls) {
  offline();
  makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  auto a = page.anchors();
  EXPECT_EQ(a.ring, &ring(page));
  EXPECT_EQ(a.whitelist, shownNamed(page, "whitelist-toggle"));
  EXPECT_EQ(a.server, shownNamed(page, "server-card"));
  EXPECT_EQ(a.settings, &settingsButton(page));
  EXPECT_EQ(a.subscription, nullptr);
  EXPECT_EQ(ring(page).get_allocated_width(), 230);
  EXPECT_EQ(ring(page).get_allocated_height(), 230);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A synthetic window-state event iconifies the window: the pulse stops, a status change while
// minimised does not restart it, restoring the window restarts it for the connecting status, and
// disconnecting stops it.
TEST_F(HomeScreenTest, AMinimisedWindowRestsThePulse) {
  offline();
  auto& st = makeState();
  HomeScreen page(context());
  test::Shown shown(page, 520, 900);
  st.status = VpnStatus::connected;
  st.notify();
  settle();
  EXPECT_TRUE(ring(page).pulsing());
  auto windowState = [&](GdkWindowState s) {
    GdkEvent* e = gdk_event_new(GDK_WINDOW_STATE);
    // The window is referenced because gdk_event_free releases the event's window.
    e->window_state.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(shown.window.gobj()))));
    // Only the iconified bit is marked as changed; new_window_state says whether it is now set.
    e->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
    e->window_state.new_window_state = s;
    // Delivered through the main event path, as a real state change would be.
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  windowState(GDK_WINDOW_STATE_ICONIFIED);
  EXPECT_FALSE(ring(page).pulsing());
  // Status changes while minimised do not start it either.
  st.status = VpnStatus::connecting;
  st.notify();
  settle();
  EXPECT_FALSE(ring(page).pulsing());
  windowState(GdkWindowState(0));
  EXPECT_TRUE(ring(page).pulsing());
  st.status = VpnStatus::disconnected;
  st.notify();
  settle();
  EXPECT_FALSE(ring(page).pulsing());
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
