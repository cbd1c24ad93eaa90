// The settings page: the route-mode card and its plural rule, the tiles by
// condition, the version line, signing out to the e-mail step.
#include "features/settings/settings_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "features/apps/apps_screen.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "compose/app_root.h"
#include "support/ui/screens_harness.h"
#include "support/ui_find.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

TEST(AppsPlural, RussianCountForms) {
  const std::pair<long long, const char*> cases[] = {
      {1, "1 приложение"},    {2, "2 приложения"},    {3, "3 приложения"},    {4, "4 приложения"},
      {5, "5 приложений"},    {11, "11 приложений"},  {12, "12 приложений"},  {13, "13 приложений"},
      {14, "14 приложений"},  {21, "21 приложение"},  {22, "22 приложения"},  {111, "111 приложений"},
      {101, "101 приложение"}, {0, "0 приложений"},
  };
  // The count goes through the Russian plural rule. A last digit of 1 takes the singular form,
  // except 11. Last digits 2 to 4 take the second form, except 12 to 14. Everything else takes the
  // third. So 101 reads "приложение", while 111 and 0 read "приложений".
  for (auto [n, text] : cases) EXPECT_EQ(appsPlural(n), text) << n;
}

TEST(CorpSubtitle, SeatsCountOwnedWardsElseDevicesAreSummed) {
  std::vector<CorpWard> wards(4);
  wards[0].owned = wards[1].owned = wards[2].owned = true;
  for (auto& w : wards) {
    w.devicesUsed = 2;
    w.devicesLimit = 5;
  }
  // With 10 seats, the three owned wards out of four are counted: 3 of 10.
  EXPECT_EQ(corpSubtitle(10, wards), "Учётки сотрудников: 3 из 10");
  // With no seats, devices are summed over all four wards, owned or not: 4 × 2 used of 4 × 5
  // allowed, so 8 of 20.
  EXPECT_EQ(corpSubtitle(0, wards), "Устройства сотрудников: 8 из 20");
  EXPECT_EQ(corpSubtitle(0, {}), "Устройства сотрудников: 0 из 0");
}

class SettingsTest : public test::ScreensTest {
 protected:
  void TearDown() override {
    shown.reset();
    ScreensTest::TearDown();
  }
  // The settings page pushed over a stand-in home page.
  SettingsScreen& open(bool recording = true) {
    context(recording);
    pages().setBottom(std::make_unique<Gtk::Label>("главная"));
    shown = std::make_unique<test::Shown>(pages(), 460, 1100);
    pages().push(std::make_unique<SettingsScreen>(context()));
    settle();
    auto* page = dynamic_cast<SettingsScreen*>(pages().top());
    EXPECT_NE(page, nullptr);
    return *page;
  }
  ListRow* tile(Gtk::Widget& page, const std::string& name) {
    auto* row = dynamic_cast<ListRow*>(test::findNamed(page, name));
    // A row that is present but hidden counts as absent, since the conditional tiles can exist and
    // stay hidden.
    return row && row->get_visible() ? row : nullptr;
  }
  std::unique_ptr<test::Shown> shown;
};

TEST_F(SettingsTest, PlainUserSeesNeitherCorporateNorStaffTilesAndTilesAskTheRouter) {
  backend();
  makeState();
  signIn("user@quorvel.test");
  auto& page = open();
  for (const char* name : {"Как пользоваться", "Поддержка", "Пригласить друга", "Сайт и тарифы", "Выйти из аккаунта"})
    EXPECT_NE(tile(page, name), nullptr) << name;
  EXPECT_EQ(tile(page, "Сотрудники"), nullptr);
  EXPECT_EQ(tile(page, "Админ-панель"), nullptr);
  EXPECT_EQ(tile(page, "Пригласить друга")->subtitle(), "По 14 дней вам и другу");
  // The site tile's subtitle is the domain of the endpoints in use, not a fixed text.
  EXPECT_EQ(tile(page, "Сайт и тарифы")->subtitle(), api->endpoints().domain());

  tile(page, "Поддержка")->clicked();
  tile(page, "Пригласить друга")->clicked();
  // router().asked records, in order, the names of what the tiles asked the router to open.
  EXPECT_EQ(router().asked, (std::vector<std::string>{"support", "referral"}));
  tile(page, "Сайт и тарифы")->clicked();
  // The site tile opens the site's address outside the app, instead of asking the router.
  EXPECT_EQ(opened, std::vector<std::string>{api->endpoints().site()});
}

TEST_F(SettingsTest, SupportRepliesShowTheBadgeAndTheOtherSubtitle) {
  offline();
  auto& st = makeState();
  auto& page = open();
  // An unread count above zero switches the support subtitle; zero switches it back.
  st.supportUnread = 2;
  st.notify();
  settle();
  EXPECT_EQ(tile(page, "Поддержка")->subtitle(), "Поддержка ответила — откройте");
  st.supportUnread = 0;
  st.notify();
  settle();
  EXPECT_EQ(tile(page, "Поддержка")->subtitle(), "Напишите нам — ответим здесь");
}

TEST_F(SettingsTest, CorporateOwnerAndStaffSeeTheirTiles) {
  backend();
  makeState();
  signIn("corp@quorvel.test");
  auto& page = open();
  // The corporate list comes from the backend after sign-in, so the test waits up to 20 s for it
  // before the tile can appear.
  ASSERT_TRUE(spinUntil([&] { return state->isCorpAdmin(); }, 20000)) << "the corporate list arrives";
  settle();
  ASSERT_NE(tile(page, "Сотрудники"), nullptr);
  // The subtitle is whatever corpSubtitle gives for the state's seats and wards.
  EXPECT_EQ(tile(page, "Сотрудники")->subtitle(), corpSubtitle(state->corpSeats, state->corpWards));
  tile(page, "Сотрудники")->clicked();
  EXPECT_EQ(router().asked.back(), "corp");

  // Staff through the account's own flag.
  state->account->isAdmin = true;
  state->notify();
  settle();
  ASSERT_NE(tile(page, "Админ-панель"), nullptr);
  EXPECT_EQ(tile(page, "Админ-панель")->subtitle(), "Статистика, серверы, заявки");
  tile(page, "Админ-панель")->clicked();
  EXPECT_EQ(router().asked.back(), "admin");
}

TEST_F(SettingsTest, VersionLineFromTheInstalledApplication) {
  offline();
  makeState();
  auto& page = open();
  EXPECT_EQ(test::shownText(page, "version"), "Quorvel VPN");
  // With no version known, the line is the app's name alone; with one, it adds the version and the
  // build number.
  host.setAppVersion(HostServices::AppVersion{"1.4.2", 57});
  state->notify();
  settle();
  EXPECT_EQ(test::shownText(page, "version"), "Quorvel VPN 1.4.2 (сборка 57)");
}

TEST_F(SettingsTest, RouteModesFollowTheStoreAndCustomWithoutProgramsOpensThePicker) {
  offline();
  auto& st = makeState();
  auto& page = open();
  RouteModes& modes = *test::shownNamed<RouteModes>(page, "route-modes");
  auto appsButton = [&]() -> Gtk::Button& {
    return *dynamic_cast<Gtk::Button*>(test::findNamed(modes, "pick-apps"));
  };
  EXPECT_TRUE(modes.option(RouteMode::smart).chosen());
  EXPECT_EQ(modes.option(RouteMode::smart).subtitle(),
            "Банки, Госуслуги и российские сайты — напрямую, YouTube, Instagram и остальное — через VPN");
  EXPECT_EQ(modes.option(RouteMode::custom).subtitle(), "Вы сами выбираете приложения, которые идут мимо VPN");
  EXPECT_EQ(modes.option(RouteMode::off).subtitle(), "Весь трафик идёт через VPN");
  // The program-picker button shows only in the custom mode.
  EXPECT_FALSE(appsButton().get_visible());

  modes.option(RouteMode::custom).clicked();
  settle();
  EXPECT_EQ(st.routeMode(), RouteMode::custom);
  EXPECT_EQ(router().asked, std::vector<std::string>{"apps"}) << "no programs stored: the picker opens at once";
  EXPECT_TRUE(modes.option(RouteMode::custom).chosen());
  EXPECT_FALSE(modes.option(RouteMode::smart).chosen());
  EXPECT_TRUE(appsButton().get_visible());
  EXPECT_EQ(test::shownText(modes, "pick-apps-label"), "Выбрать приложения");

  modes.option(RouteMode::off).clicked();
  settle();
  EXPECT_EQ(st.routeMode(), RouteMode::off);
  EXPECT_FALSE(appsButton().get_visible());

  // With programs stored, "Свой" only changes the mode.
  test::runTask(st.setDirectApps({"firefox", "telegram-deskto"}));
  modes.option(RouteMode::custom).clicked();
  settle();
  // Still one entry: with programs stored, choosing custom again does not open the picker.
  EXPECT_EQ(router().asked.size(), 1u);
  // Two programs give the "2 приложения" form of the plural rule.
  EXPECT_EQ(modes.option(RouteMode::custom).subtitle(), "Мимо VPN: 2 приложения");
  EXPECT_EQ(test::shownText(modes, "pick-apps-label"), "Изменить список");
  appsButton().clicked();
  EXPECT_EQ(router().asked.back(), "apps");

  // Without the full tunnel no program can go around the VPN: "Свой" says
  // so instead of promising it.
  st.fullTunnel = false;
  st.notify();
  settle();
  EXPECT_EQ(modes.option(RouteMode::custom).subtitle(),
            "Работает только с полным туннелем — без него все приложения идут через VPN. Установите пакет .deb с "
            "сайта");
}

TEST_F(SettingsTest, TheTourTileClosesThePageThenReplaysTheTourOnTheHomePage) {
  offline();
  makeState();
  // The tour is marked as already seen, so the titles collected here come from the replay the tile
  // asks for.
  prefs->setBool("tour_done_v2", true);
  std::vector<std::string> titles;
  // The router's tour hook is replaced by a coroutine that records each step's title and returns
  // at once.
  router().tour = [&](std::vector<TourStep> steps) -> Task<void> {
    for (auto& s : steps) titles.push_back(s.title);
    co_return;
  };
  pages().setBottom(std::make_unique<HomeScreen>(context()));
  test::Shown window(pages(), 460, 1000);
  pages().push(std::make_unique<SettingsScreen>(context()));
  settle();
  tile(*pages().top(), "Как пользоваться")->clicked();
  settle();
  // The settings page is gone before the tour starts, which is why `titles` is still empty here.
  EXPECT_EQ(pages().depth(), 0);
  EXPECT_TRUE(titles.empty()) << "the tour waits for the page to have gone";
  ASSERT_TRUE(spinUntil([&] { return !titles.empty(); }, 5000));
  EXPECT_EQ(titles.front(), "Главная кнопка");
}

TEST_F(SettingsTest, SignOutLandsOnTheEmailStepWithNothingAbove) {
  backend();
  makeState();
  signIn("user@quorvel.test");
  // The whole application root is built over the same state and host, so signing out can swap its
  // bottom page.
  QuorvelApp root(*state, host);
  test::Shown window(root, 460, 1000);
  ASSERT_TRUE(root.showsHome());
  root.router().openSettings();
  settle();
  // Exactly one page sits over home: the settings page.
  ASSERT_EQ(root.pages().depth(), 1);
  auto* logout = dynamic_cast<ListRow*>(test::findNamed(*root.pages().top(), "Выйти из аккаунта"));
  ASSERT_NE(logout, nullptr);
  // From the keyboard, as the person who signs out with Enter on the tile.
  ASSERT_TRUE(test::activate(window.window));
  logout->grab_focus();
  test::sendKey(window.window, GDK_KEY_Return);
  // Enter presses the tile for a moment before it counts as a click; the
  // sign-out takes a round trip more, and the page lasts until then.
  EXPECT_TRUE(spinUntil([&] { return !logout->get_sensitive(); }, 5000)) << "a second tap starts no second sign-out";
  // Signing out needs a round trip to the backend, so the test waits up to 20 s for home to go.
  ASSERT_TRUE(spinUntil([&] { return !root.showsHome(); }, 20000));
  settle();
  EXPECT_EQ(root.pages().depth(), 0);
  auto* login = dynamic_cast<LoginScreen*>(root.bottomPage());
  ASSERT_NE(login, nullptr);
  // The e-mail step again.
  EXPECT_NE(test::accessible<Gtk::Entry>(*login, "Email"), nullptr);
  // The code field is absent, so the form is back on its first step.
  EXPECT_EQ(test::accessible<Gtk::Entry>(*login, "Код из письма"), nullptr);
  EXPECT_FALSE(state->isAuthorized());
  // The keyboard is where it is at start: on the e-mail field.
  EXPECT_EQ(window.window.get_focus(), test::accessible<Gtk::Entry>(*login, "Email"));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Any label under `root` showing `text`.
bool showsText(Gtk::Widget& root, const std::string& text) {
  // Depth-first search: the widget itself if it is a label with this text, else each child of a
  // container in turn.
  if (auto* l = dynamic_cast<Gtk::Label*>(&root); l && l->get_text() == text) return true;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children())
      if (showsText(*child, text)) return true;
  return false;
}

class DesktopSwitchesTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Points the config folder at the test's temporary directory, so the autostart file is written
    // there and not in the user's real config.
    g_setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), TRUE);
  }
  Gtk::Switch& toggle(Gtk::Widget& page, const std::string& name) {
    auto* sw = dynamic_cast<Gtk::Switch*>(test::findNamed(page, name));
    EXPECT_NE(sw, nullptr) << name;
    return *sw;
  }
  // Path of the autostart entry under the redirected config folder.
  std::string entry() const { return dir.file("config/autostart/net.quorvel.Quorvel.desktop"); }
};

TEST_F(DesktopSwitchesTest, SwitchesShowAndWriteTheStoreAndTheAutostartFile) {
  makeState();
  auto& page = open();
  struct Case {
    const char* name;
    bool initially;
    std::function<bool()> stored;
  };
  // Each switch comes with its starting value and a way to read what was stored. Notifications
  // read true when the preference is unset, the others false.
  const Case cases[] = {
      {"Запускать при входе", false, [&] { return g_file_test(entry().c_str(), G_FILE_TEST_IS_REGULAR) != 0; }},
      {"Подключать при запуске", false, [&] { return prefs->getBool("connect_at_start").value_or(false); }},
      {"Уведомления", true, [&] { return prefs->getBool("notifications").value_or(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::Switch& sw = toggle(page, c.name);
    EXPECT_EQ(sw.get_accessible()->get_name(), c.name);
    EXPECT_TRUE(sw.get_can_focus());
    EXPECT_EQ(sw.get_active(), c.initially);
    EXPECT_EQ(c.stored(), c.initially);
    // Space on the focused switch flips it, as a person does from the keyboard.
    sw.grab_focus();
    // Emitting "activate" flips the switch, as Space does on a focused switch.
    g_signal_emit_by_name(sw.gobj(), "activate");
    settle();
    EXPECT_EQ(sw.get_active(), !c.initially);
    EXPECT_EQ(c.stored(), !c.initially);
    // Setting it back directly must also update the store, so each case ends where it started.
    sw.set_active(c.initially);
    settle();
    EXPECT_EQ(c.stored(), c.initially);
  }
  // The autostart switch shows the file, also when it changes elsewhere.
  ASSERT_EQ(g_mkdir_with_parents(dir.file("config/autostart").c_str(), 0700), 0);
  ASSERT_TRUE(g_file_set_contents(entry().c_str(), "[Desktop Entry]\nType=Application\nExec=quorvel\n", -1, nullptr));
  state->notify();
  settle();
  EXPECT_TRUE(toggle(page, "Запускать при входе").get_active());
}

TEST_F(DesktopSwitchesTest, AnAutostartFolderThatCannotBeWrittenSaysSoAndTheSwitchStaysOff) {
  makeState();
  // A regular file named config blocks the config/autostart folder from being created.
  ASSERT_TRUE(g_file_set_contents(dir.file("config").c_str(), "", 0, nullptr));  // a file where the folder goes
  auto& page = open();
  Gtk::Switch& sw = toggle(page, "Запускать при входе");
  sw.set_active(true);
  settle();
  // The failed write turns the switch back off rather than leaving it on.
  EXPECT_FALSE(sw.get_active());
  // The message is searched from the window down, for up to 3 s.
  EXPECT_TRUE(test::spinUntil([&] { return showsText(*pages().get_toplevel(), "Не удалось включить запуск при входе"); },
                              3000));
}

}  // namespace
}  // namespace quorvel
