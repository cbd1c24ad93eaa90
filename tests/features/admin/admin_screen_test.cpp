// The console's frame: the nine tabs in order, content built when shown and
// destroyed when left, the list tabs, and the way in from the router.
#include <glib-object.h>

#include "features/admin/admin_screen.h"
#include "features/admin/lead_card.h"
#include "features/admin/list_tabs.h"
#include "features/admin/overview_tab.h"
#include "features/admin/server_tile.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "console_fixture.h"

namespace quorvel::admin {
namespace {

using test::hasLabel;

// SetUp stops early on a fatal failure in the base, so no window is built over a broken fixture.
// The Shown window maps the whole page stack at 480×900.
class AdminScreenTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    test::ConsoleTest::SetUp();
    if (HasFatalFailure()) return;
    context(false);
    shown = std::make_unique<test::Shown>(*pageStack, 480, 900);
  }
  void TearDown() override {
    // The window is dropped before the base teardown, so nothing still shows the page stack when
    // the base takes it down.
    shown.reset();
    test::ConsoleTest::TearDown();
  }
  // Empty when no message is showing, so spinUntil can poll for a specific text.
  std::string message() { return pages().messages().shown() ? pages().messages().text() : ""; }
  std::unique_ptr<test::Shown> shown;
};

TEST_F(AdminScreenTest, RouterOpensTheConsoleWithNineTabsInOrder) {
  pageRouter->openAdmin();
  test::settle();
  auto* screen = dynamic_cast<AdminScreen*>(pages().top());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->title(), "Админ-панель");
  const std::vector<std::string> order{"Обзор",   "Поддержка", "Установки", "Серверы",    "Пользователи",
                                       "Платежи", "Заявки",    "Согласия",  "Уведомления"};
  ASSERT_EQ(screen->tabs().count(), 9);
  // Each button label is checked against the fixed order by index.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(screen->tabs().tabButton(i).get_label(), order[size_t(i)]);
  EXPECT_EQ(screen->tabs().current(), 0);
  EXPECT_NE(dynamic_cast<OverviewTab*>(screen->tabs().content()), nullptr);
  // Back from the console pops it, leaving an empty stack.
  screen->backButton().clicked();
  test::settle();
  EXPECT_EQ(pages().depth(), 0);
}

TEST_F(AdminScreenTest, TabsAreBuiltWhenShownAndDestroyedWhenLeft) {
  pageRouter->openAdmin();
  test::settle();
  auto* screen = dynamic_cast<AdminScreen*>(pages().top());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/stats") == 1; }));
  // At first only the overview has been built, so only its stats request has gone out.
  EXPECT_EQ(requestsTo("/admin/payments"), 0) << "tabs not shown load nothing";

  bool gone = false;
  // A weak reference flags the moment the overview widget is finalized.
  g_object_weak_ref(G_OBJECT(screen->tabs().content()->gobj()),
                    [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &gone);
  // Index 5 is "Платежи", so leaving the overview must destroy it and load payments.
  screen->tabs().showTab(5);
  test::settle();
  EXPECT_TRUE(gone) << "the overview was destroyed when left";
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/payments") == 1; }));
  screen->tabs().showTab(0);
  // Coming back builds a fresh overview, which asks for stats a second time.
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/stats") == 2; })) << "coming back loads again";
  // Every index builds some content when shown.
  for (int i = 0; i < 9; ++i) {
    screen->tabs().showTab(i);
    test::settle();
    EXPECT_NE(screen->tabs().content(), nullptr) << i;
  }
}

TEST_F(AdminScreenTest, ServersTabReconnectsAndCopies) {
  AdminServersTab tab(*api, pages());
  test::Shown window(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return !test::allOf<ServerTile>(tab).empty(); }));
  // The help may appear either as the command text or as a named help widget.
  EXPECT_TRUE(hasLabel(tab, "quorvel-servers add-exit <IP> <Город>") ||
              !test::allNamed(tab, "admin-servers-help").empty());
  ServerTile* down = nullptr;
  // Picks a tile that offers a reconnect, which means a down server with a node id.
  for (auto* t : test::allOf<ServerTile>(tab))
    if (t->reconnectButton()) down = t;
  ASSERT_NE(down, nullptr);
  int before = requestsTo("/admin/servers");
  down->reconnectButton()->clicked();
  ASSERT_TRUE(test::spinUntil([&] { return message() == "Переподключаем…"; }));
  // Ten seconds leaves room for the delayed reload after the reconnect message.
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/servers") == before + 1; }, 10000))
      << "the list loads again after a moment";
}

TEST_F(AdminScreenTest, LeadStatusChipMovesTheLead) {
  AdminLeadsTab tab(*api, pages());
  test::Shown window(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return test::allOf<LeadCard>(tab).size() == 3; }));
  auto chips = test::allNamed(*test::allOf<LeadCard>(tab)[0], "admin-lead-move");
  // The first card is the newest lead; its status is "new", so two moves are offered.
  ASSERT_EQ(chips.size(), 2u);  // the newest lead is "new"
  dynamic_cast<Gtk::Button*>(chips[0])->clicked();
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/leads") == 2; }));
  // The first chip moves the lead to "В работе", so its chips then include "→ Новая".
  ASSERT_TRUE(test::spinUntil([&] { return hasLabel(tab, "→ Новая"); }));
}

TEST_F(AdminScreenTest, ConsentsSearchRebuildsTheListFiltered) {
  AdminConsentsTab tab(*api, pages());
  test::Shown window(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return tab.list().isLoaded(); }));
  EXPECT_GT(test::allOf<ConsentTile>(tab).size(), 3u);
  tab.searchField().set_text("  user@quorvel ");
  tab.searchField().activate();
  // The search is trimmed before it becomes the filter.
  ASSERT_TRUE(test::spinUntil([&] { return tab.filter() == "user@quorvel"; }));
  EXPECT_EQ(tab.searchField().get_text(), "user@quorvel") << "the new field shows the search that filters";
  EXPECT_TRUE(tab.searchField().is_focus()) << "and the typing goes on there";
  ASSERT_TRUE(test::spinUntil([&] { return tab.list().isLoaded(); }));
  test::settle();
  EXPECT_EQ(test::allOf<ConsentTile>(tab).size(), 3u);
  // The first load has no query; the search is sent URL-encoded, with "@" as %40.
  EXPECT_EQ(queriesTo("/admin/consents"), (std::vector<std::string>{"", "email=user%40quorvel"}));
}

}  // namespace
}  // namespace quorvel::admin
