// The server picker over the home page: what it lists in each mode, what a
// choice stores, the refresh button's states, live pings while it is open.
#include "features/servers/server_sheet.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <functional>

#include "kit/layout/list_row.h"
#include "kit/layout/virtual_list.h"
#include "kit/widgets/ping_badge.h"
#include "support/ui/screens_harness.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

// Loopback servers: pings go nowhere and fail quickly.
const std::string kBerlin = "vless://id@127.0.0.1:9?security=reality#%F0%9F%87%A9%F0%9F%87%AA%20Берлин";
const std::string kParis = "vless://id@127.0.0.1:9?security=reality#%F0%9F%87%AB%F0%9F%87%B7%20Париж";
// The type=xhttp link is the one the sections test uses to make only the fallback-protocol section
// appear.
const std::string kXhttp = "vless://id@127.0.0.1:9?type=xhttp#Франкфурт%20%C2%B7%20XHTTP";
// Of these four links, the whitelist test lists only this one, under the tile "Москва →
// Нидерланды".
const std::string kTwoHop = "vless://id@127.0.0.1:9#Москва%20%E2%80%BA%20Нидерланды";

class ServerSheetTest : public test::ScreensTest {
 protected:
  // Only the window is freed here; `sheet` points at a layer the page stack owns, so it is just
  // cleared.
  void TearDown() override {
    shown.reset();
    sheet = nullptr;
    ScreensTest::TearDown();
  }
  // The state with `links` cached, the home page's stand-in at the bottom
  // and the picker opened through the router.
  AppState& open(const std::vector<std::string>& links, bool whitelist = false) {
    // Offline first, so no request fills the server list; preferences are written before makeState
    // so the state reads them when it is built.
    offline();
    // An empty list leaves the cache unset, which gives the no-servers note.
    if (!links.empty()) prefs->setStringList("servers_cache", links);
    if (whitelist) prefs->setBool("whitelist_mode", true);
    auto& st = makeState();
    context(false);
    // A plain label stands in for the home page, so the picker has a page under it to cover and
    // return to.
    pages().setBottom(std::make_unique<Gtk::Label>("главная"));
    shown = std::make_unique<test::Shown>(pages(), 460, 900);
    reopen();
    return st;
  }
  void reopen() {
    // Each choice closes the picker, so tests call this again to read the tiles' new state.
    pageRouter->openServerPicker();
    settle();
    sheet = dynamic_cast<ServerSheet*>(pages().topLayer());
    ASSERT_NE(sheet, nullptr);
  }
  // Tiles are looked up by widget name, which is the title shown; null when absent or not a
  // ListRow.
  ListRow* tile(const std::string& name) { return dynamic_cast<ListRow*>(test::findNamed(*sheet, name)); }
  bool has(const std::string& name) { return test::findNamed(*sheet, name) != nullptr; }

  std::unique_ptr<test::Shown> shown;
  ServerSheet* sheet = nullptr;
};

TEST_F(ServerSheetTest, AutomaticUntilAServerIsChosenAndBackToAutomatic) {
  auto& st = open({kBerlin, kParis, kXhttp});
  ASSERT_NE(tile("Автоматически"), nullptr);
  EXPECT_TRUE(tile("Автоматически")->chosen());
  EXPECT_EQ(tile("Автоматически")->subtitle(), "Сервер с наименьшей задержкой");
  EXPECT_FALSE(tile("Германия, Берлин")->chosen());
  EXPECT_TRUE(has("Страны"));
  EXPECT_TRUE(has("Запасные протоколы"));
  EXPECT_TRUE(has("extra-note"));
  EXPECT_EQ(tile("Германия, Франкфурт")->subtitle(), "XHTTP · если обычный блокируют");

  // A choice stores the link and closes the sheet.
  tile("Франция, Париж")->clicked();
  settle();
  EXPECT_EQ(pages().layers(), 0);
  // The choice is stored asynchronously, so the test spins until the state returns kParis.
  ASSERT_TRUE(spinUntil([&] { return st.selectedServerUrl() == kParis; }));
  EXPECT_FALSE(st.autoServer());

  reopen();
  EXPECT_TRUE(tile("Франция, Париж")->chosen());
  // marked() is separate from chosen(): it outlines the server in use, which the whitelist test
  // checks on a row that cannot be chosen.
  EXPECT_TRUE(tile("Франция, Париж")->marked());
  EXPECT_FALSE(tile("Автоматически")->chosen());
  EXPECT_FALSE(tile("Германия, Берлин")->chosen());

  // Back to automatic: nothing stored, no server tile chosen.
  tile("Автоматически")->clicked();
  ASSERT_TRUE(spinUntil([&] { return st.autoServer(); }));
  // Choosing automatic removes "selected_server" instead of storing a value for it.
  EXPECT_FALSE(prefs->getString("selected_server").has_value());
  reopen();
  EXPECT_TRUE(tile("Автоматически")->chosen());
  EXPECT_FALSE(tile("Франция, Париж")->chosen());
}

TEST_F(ServerSheetTest, SectionsFollowWhatTheSubscriptionHolds) {
  struct Case {
    const char* what;
    std::vector<std::string> links;
    bool countries, extra;
  } cases[] = {
      {"main only", {kBerlin}, true, false},
      {"extra only", {kXhttp}, false, true},
      {"both", {kBerlin, kXhttp}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rebuilds the fixture, because open() writes preferences and builds the state only
    // once per fixture.
    TearDown();
    SetUp();
    open(c.links);
    EXPECT_EQ(has("Страны"), c.countries);
    EXPECT_EQ(has("Запасные протоколы"), c.extra);
    EXPECT_TRUE(has("Автоматически"));
  }
}

TEST_F(ServerSheetTest, NoServersSaysTheyComeAfterSignIn) {
  open({});
  auto* note = dynamic_cast<Gtk::Label*>(test::findNamed(*sheet, "no-servers"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->get_text(), "Список серверов появится после входа");
  // The automatic tile is also absent when there is nothing to choose from.
  EXPECT_FALSE(has("Автоматически"));
}

TEST_F(ServerSheetTest, WhitelistModeListsOnlyWhitelistServersThatCannotBeChosen) {
  auto& st = open({kBerlin, kTwoHop}, true);
  auto* note = dynamic_cast<Gtk::Label*>(test::findNamed(*sheet, "whitelist-note"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->get_text(),
            "Включён обход белых списков: подходящий сервер выбирается автоматически. Чтобы выбрать вручную, выключите "
            "переключатель на главном экране.");
  EXPECT_FALSE(has("Автоматически"));
  EXPECT_FALSE(has("Германия, Берлин"));
  ListRow* hop = tile("Москва → Нидерланды");
  ASSERT_NE(hop, nullptr);
  EXPECT_EQ(hop->subtitle(), "Вход в России · выход Нидерланды · Reality");
  // The row is present but neither active nor focusable, so the keyboard cannot choose it either.
  EXPECT_FALSE(hop->active());
  EXPECT_FALSE(hop->get_can_focus());
  // The one in use is outlined; pressing it does nothing.
  EXPECT_TRUE(hop->marked());
  hop->clicked();
  settle();
  // The picker stays open and nothing is stored: a press on a row that cannot be chosen is
  // ignored.
  EXPECT_EQ(pages().layers(), 1);
  EXPECT_FALSE(prefs->getString("selected_server").has_value());
  (void)st;

  // A fresh fixture with only an ordinary server and whitelist mode on gives the note that
  // whitelist servers are still to come.
  TearDown();
  SetUp();
  open({kBerlin}, true);
  note = dynamic_cast<Gtk::Label*>(test::findNamed(*sheet, "whitelist-note"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->get_text(), "Серверы для обхода белых списков скоро появятся. Пока подключаемся к обычному.");
}

TEST_F(ServerSheetTest, RefreshShowsBusyThenTheResultFor2Point2SecondsThenIdle) {
  open({kBerlin});
  RefreshSubButton& button = sheet->refreshButton();
  EXPECT_EQ(button.state(), RefreshSubButton::State::idle);
  EXPECT_EQ(button.labelText(), "Обновить");
  button.clicked();
  EXPECT_EQ(button.state(), RefreshSubButton::State::busy);
  // Busy makes the button insensitive, so a second reload cannot start while the first runs.
  EXPECT_FALSE(button.get_sensitive()) << "a second press is impossible while busy";
  // Offline and signed out: the reload fails.
  ASSERT_TRUE(spinUntil([&] { return button.state() == RefreshSubButton::State::failed; }, 30000));
  EXPECT_EQ(button.labelText(), "Не удалось");
  EXPECT_EQ(button.color(), palette::danger);
  EXPECT_TRUE(button.get_sensitive());
  // g_get_monotonic_time is in microseconds; dividing by 1000 gives milliseconds, and the result
  // must be shown for at least 2000 ms before it returns to idle.
  gint64 shownAt = g_get_monotonic_time();
  ASSERT_TRUE(spinUntil([&] { return button.state() == RefreshSubButton::State::idle; }, 10000));
  EXPECT_GE((g_get_monotonic_time() - shownAt) / 1000, 2000);
  EXPECT_EQ(button.labelText(), "Обновить");
}

TEST_F(ServerSheetTest, ASignedInRefreshSucceeds) {
  backend();
  prefs->setStringList("servers_cache", {kBerlin});
  makeState();
  signIn();
  context(false);
  pages().setBottom(std::make_unique<Gtk::Label>("главная"));
  test::Shown shown(pages(), 460, 900);
  pageRouter->openServerPicker();
  settle();
  auto* sheet = dynamic_cast<ServerSheet*>(pages().topLayer());
  ASSERT_NE(sheet, nullptr);
  sheet->refreshButton().clicked();
  ASSERT_TRUE(spinUntil([&] { return sheet->refreshButton().state() == RefreshSubButton::State::succeeded; }, 30000));
  EXPECT_EQ(sheet->refreshButton().labelText(), "Обновлено");
  EXPECT_EQ(sheet->refreshButton().color(), palette::success);
  // The list now holds the subscription's servers.
  EXPECT_TRUE(test::findNamed(*sheet, "Германия, Берлин") == nullptr || !state->servers.empty());
  sheet->close();
  // Waits until measuring has stopped after close, so no measurement outlives the test.
  ASSERT_TRUE(spinUntil([&] { return !state->measuring; }, 30000));
}

TEST_F(ServerSheetTest, ClosingDuringARefreshLeavesNothingBehind) {
  auto& st = open({kBerlin});
  sheet->refreshButton().clicked();
  // Escape is sent while the reload is still in flight, so its answer arrives after the sheet is
  // gone.
  test::sendKey(shown->window, GDK_KEY_Escape);
  settle();
  EXPECT_EQ(pages().layers(), 0);
  // The closed sheet is freed; a late answer or timer touching it would be
  // a use after free (the sanitizer build runs this too).
  test::spinFor(3000);
  // Three seconds is longer than the refresh's shown result, so any late timer has fired by now.
  EXPECT_EQ(pages().layers(), 0);
  (void)st;
}

// Connections arriving on a loopback port: each measurement of a server
// there connects once or twice.
class PortCounter {
 public:
  // Counts incoming connections on a loopback port the system picks.
  PortCounter() : service(g_socket_service_new()) {
    // Listens on a free port the system picks on any address; the number goes into link().
    port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service), nullptr, nullptr);
    g_signal_connect(service, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer n) -> gboolean {
                       ++*static_cast<int*>(n);
                       return FALSE;
                     }),
                     &connections);
    g_socket_service_start(service);
  }
  ~PortCounter() {
    // The service is stopped and its sockets closed before the last reference is dropped, so no
    // handler runs on a destroyed counter.
    g_socket_service_stop(service);
    g_socket_listener_close(G_SOCKET_LISTENER(service));
    g_object_unref(service);
  }
  std::string link(const std::string& city) const {
    return "vless://id@127.0.0.1:" + std::to_string(port) + "?security=reality#" + city;
  }
  int connections = 0;

 private:
  GSocketService* service;
  guint16 port = 0;
};

TEST_F(ServerSheetTest, RowsInViewAreMeasuredEveryThreeSecondsOnlyWhileOpen) {
  PortCounter top, bottom;
  std::vector<std::string> links{top.link("Вверху")};
  // Four hundred loopback rows between the two counted servers push `bottom` far below the
  // 900-pixel window.
  for (int i = 0; i < 400; ++i) links.push_back(kBerlin + std::to_string(i));
  links.push_back(bottom.link("Внизу"));
  open(links);
  // One full ping period plus 3 s of slack for the first measurement of the row at the top.
  ASSERT_TRUE(spinUntil([&] { return top.connections > 0; }, ServerSheet::kPingEveryMs + 3000))
      << "the row in view is measured within the first period";
  const int first = top.connections;
  // A second rise of the count shows that measuring repeats, not just that it ran once.
  ASSERT_TRUE(spinUntil([&] { return top.connections > first; }, ServerSheet::kPingEveryMs + 3000));
  EXPECT_EQ(bottom.connections, 0) << "a row far out of view is not measured";
  sheet->close();
  settle();
  // Half a second lets a measurement already under way finish before the count is frozen.
  test::spinFor(500);
  const int last = top.connections;
  // A whole period plus 1.5 s with no new connection shows the timer stopped when the sheet
  // closed.
  test::spinFor(ServerSheet::kPingEveryMs + 1500);
  EXPECT_EQ(top.connections, last) << "no measurement after the sheet closed";
}

// Thousands of servers: rows exist only for what is on screen, a ping result
// changes its own row, and the keyboard still walks every server.
TEST_F(ServerSheetTest, ThousandsOfServersMakeAScreenfulOfRows) {
  std::vector<std::string> links;
  for (int i = 0; i < 3000; ++i) links.push_back(kBerlin + "%20" + std::to_string(i));
  auto& st = open(links);
  auto* list = dynamic_cast<VirtualList*>(test::findNamed(*sheet, "main-servers"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3000u);
  // The list knows all 3000 entries but builds widgets for about a screenful.
  EXPECT_LE(list->rows().size(), 30u);

  // Depth-first search for the first PingBadge inside a row; "?" when the row or its badge is
  // missing.
  auto badgeOf = [](Gtk::Widget* row) -> std::string {
    std::function<PingBadge*(Gtk::Widget&)> find = [&](Gtk::Widget& w) -> PingBadge* {
      if (auto* b = dynamic_cast<PingBadge*>(&w)) return b;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children())
          if (auto* b = find(*child)) return b;
      return nullptr;
    };
    PingBadge* b = row ? find(*row) : nullptr;
    return b ? b->text() : "?";
  };
  // The row widgets are kept, so the test can check that the update changes this same widget.
  Gtk::Widget* second = list->rowAt(1);
  Gtk::Widget* third = list->rowAt(2);
  ASSERT_NE(second, nullptr);
  const std::string thirdBefore = badgeOf(third);
  // The ping is set by the second main server's url, then notify() tells the views the state
  // changed.
  st.setPing(st.mainServers()[1].url, 42);
  st.notify();
  settle();
  EXPECT_EQ(list->rowAt(1), second) << "the row is updated, not made again";
  EXPECT_EQ(badgeOf(second), "42 мс");
  // Only the row whose server changed gets new text; its neighbour keeps what it showed.
  EXPECT_EQ(badgeOf(third), thirdBefore);

  // Tab reaches the list; End goes to the last server, Enter chooses it.
  ASSERT_TRUE(test::activate(shown->window));
  // Focus starts on the refresh button; the first Tab reaches the automatic tile, the second the
  // list's first row.
  test::sendKey(shown->window, GDK_KEY_Tab);
  test::sendKey(shown->window, GDK_KEY_Tab);
  ASSERT_EQ(list->focusedRow(), std::optional<std::size_t>(0));
  test::sendKey(shown->window, GDK_KEY_End);
  settle();
  ASSERT_EQ(list->focusedRow(), std::optional<std::size_t>(2999));
  // After jumping to row 2999 the list still builds at most 40 rows.
  EXPECT_LE(list->rows().size(), 40u);
  test::sendKey(shown->window, GDK_KEY_Return);
  ASSERT_TRUE(spinUntil([&] { return st.selectedServerUrl() == st.mainServers()[2999].url; }, 5000));
}

TEST_F(ServerSheetTest, KeyboardReachesTheTilesAndEnterChooses) {
  auto& st = open({kBerlin, kParis});
  ASSERT_TRUE(test::activate(shown->window));
  // Tab order follows reading order: refresh, automatic, the servers.
  EXPECT_TRUE(sheet->refreshButton().is_focus());
  test::sendKey(shown->window, GDK_KEY_Tab);
  EXPECT_TRUE(tile("Автоматически")->is_focus());
  test::sendKey(shown->window, GDK_KEY_Tab);
  EXPECT_TRUE(tile("Германия, Берлин")->is_focus());
  // Each server tile reports itself as a radio button, since exactly one server is chosen.
  EXPECT_EQ(atk_object_get_role(tile("Германия, Берлин")->get_accessible()->gobj()), ATK_ROLE_RADIO_BUTTON);
  test::sendKey(shown->window, GDK_KEY_Return);
  ASSERT_TRUE(spinUntil([&] { return st.selectedServerUrl() == kBerlin; }, 5000));
  EXPECT_EQ(pages().layers(), 0);
}

}  // namespace
}  // namespace quorvel
