// The staff support desk and the staff chat on a real page stack over the
// local backend: counters, filters, search, opening a ticket, its title,
// the status menu and a reply the user then sees.
#include <gtkmm/modelbutton.h>

#include "features/admin/admin_ticket_screen.h"
#include "features/admin/support_tab.h"
#include "features/admin/user_card.h"
#include "features/shared/support_chat.h"
#include "features/shared/support_parts.h"
#include "shell/page_stack.h"
#include "console_fixture.h"

namespace quorvel::admin {
namespace {

using test::hasLabel;

class SupportDeskTest : public test::ConsoleTest {
 protected:
  // If the sign-in in the base SetUp failed fatally, this SetUp stops so no page context is built
  // on a session that failed.
  void SetUp() override {
    test::ConsoleTest::SetUp();
    if (HasFatalFailure()) return;
    context(false);
    // The page stack is shown at 480×1000 for the whole test, so screens pushed onto it get a real
    // size.
    shown = std::make_unique<test::Shown>(*pageStack, 480, 1000);
  }
  void TearDown() override {
    // The shown window is destroyed before the base TearDown runs, so it goes away while the
    // fixture's state still exists.
    shown.reset();
    test::ConsoleTest::TearDown();
  }
  // A staff request on the second mirror, so the first one's log holds only
  // what the page asked.
  nlohmann::json staffGet(const std::string& path) {
    // The staff token is fetched once and reused for every later staffGet in the same test.
    if (staffToken.empty()) staffToken = backend().tokenFor("staff@quorvel.test");
    return backend()
        .request("GET", "api.m2.localhost", path, "", {{"Authorization", "Bearer " + staffToken}})
        .json();
  }
  // The staff view of every ticket, as the backend lists it.
  nlohmann::json allTickets() { return staffGet("/admin/support/tickets?status=all&q="); }
  // Empty until the first staffGet fills it.
  std::string staffToken;
  long long ticketWithSubject(const std::string& subject) {
    for (auto& t : allTickets())
      if (t.at("subject") == subject) return t.at("id").get<long long>();
    // Returns 0 when no ticket matches. The tests that need a real ticket assert on this.
    return 0;
  }
  // Returns an empty string while the message bar is hidden, so tests can poll for the first
  // message.
  std::string message() { return pages().messages().shown() ? pages().messages().text() : ""; }
  std::unique_ptr<test::Shown> shown;
};

TEST_F(SupportDeskTest, CountersFiltersAndTickets) {
  AdminSupportTab tab(context());
  test::Shown window(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading() && !test::allOf<SupportTicketTile>(tab).empty(); }));
  std::vector<std::string> stats;
  for (auto* s : test::allOf<Stat>(tab)) stats.push_back(s->get_accessible()->get_name());
  ASSERT_EQ(stats.size(), 3u);
  // rfind(prefix, 0) == 0 is a starts-with check. The counts after the prefixes depend on the
  // backend's data and are not checked.
  EXPECT_EQ(stats[0].rfind("Новые: ", 0), 0u);
  EXPECT_EQ(stats[1].rfind("В работе: ", 0), 0u);
  EXPECT_EQ(stats[2].rfind("Не прочитано: ", 0), 0u);
  auto& chips = tab.filterChips();
  ASSERT_EQ(chips.count(), 5);
  const char* labels[] = {"Активные", "Новые", "В работе", "Решённые", "Все"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(chips.label(i), labels[i]);
  // The desk opens on the first chip, which sends status=active with an empty search.
  EXPECT_EQ(queriesTo("/admin/support/tickets"), std::vector<std::string>{"status=active&q="});
  size_t active = 0, all = allTickets().size();
  // The true/false of the comparison adds 1 for each ticket that is not resolved.
  for (auto& t : allTickets()) active += t.at("status") != "resolved";
  EXPECT_EQ(test::allOf<SupportTicketTile>(tab).size(), active) << "resolved tickets are not active";
  // At least one ticket must be resolved, or the switch to "Все" would not change how many tiles
  // are shown.
  ASSERT_LT(active, all);

  // Index 4 is "Все". The old tiles are removed at once while the spinner shows.
  tab.choose(4);
  EXPECT_TRUE(test::allOf<SupportTicketTile>(tab).empty()) << "a filter tap shows the spinner";
  ASSERT_TRUE(test::spinUntil([&] { return test::allOf<SupportTicketTile>(tab).size() == all; }));
  // Choosing the chip already chosen still sends a request, so the log holds a second status=all.
  tab.choose(4);
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
  EXPECT_EQ(queriesTo("/admin/support/tickets"),
            (std::vector<std::string>{"status=active&q=", "status=all&q=", "status=all&q="}))
      << "the chosen chip reloads too";
  // The first ticket of the full list must be on screen under its email, or a dash when it has
  // none.
  EXPECT_TRUE(hasLabel(tab, allTickets()[0].value("email", "—")));
}

TEST_F(SupportDeskTest, SearchWaitsForThePause) {
  AdminSupportTab tab(context());
  test::Shown window(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
  std::string text;
  // Each of the five characters is typed 50 ms after the last, so the search must not fire until
  // the typing stops.
  for (char c : std::string("ward2")) {
    text += c;
    tab.searchField().set_text(text);
    test::spinFor(50);
  }
  // Two requests in all: the first load and one search after the pause, none for the partial
  // texts.
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/support/tickets") == 2; }));
  // The 600 ms spin gives a wrongly delayed extra search time to show up before the last query is
  // checked.
  test::spinFor(600);
  EXPECT_EQ(queriesTo("/admin/support/tickets").back(), "status=active&q=ward2");
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
  auto expected = staffGet("/admin/support/tickets?status=active&q=ward2");
  EXPECT_EQ(test::allOf<SupportTicketTile>(tab).size(), expected.size());
}

TEST_F(SupportDeskTest, StaffChatTitleUserCardAndStatus) {
  // A ticket with an empty subject shows that the title still ends with " · ".
  long long id = ticketWithSubject("");
  ASSERT_NE(id, 0);
  AdminSupportTab tab(context());
  test::Shown window(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
  tab.openTicket(id);
  test::settle();
  // openTicket pushes an AdminTicketScreen, so it must be the top page once settled.
  auto* screen = dynamic_cast<AdminTicketScreen*>(pages().top());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(test::spinUntil([&] { return screen->chat().thread() != nullptr; }));
  EXPECT_EQ(screen->title(), "#" + std::to_string(id) + " · ");
  auto thread = staffGet("/admin/support/tickets/" + std::to_string(id));
  auto cards = test::allOf<UserCard>(*screen);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_TRUE(hasLabel(*cards[0], thread.at("user").value("email", "—")));
  // Tapping the card expands it. Each device of the ticket's user must then be shown as the line
  // deviceLine builds for it.
  cards[0]->tap();
  for (const auto& d : thread.at("user").at("devices")) EXPECT_TRUE(hasLabel(*cards[0], deviceLine(d)));

  // After the status change the chat loads again, and the new status is read from the reloaded
  // thread.
  screen->setStatus("in_progress");
  ASSERT_TRUE(test::spinUntil([&] { return screen->chat().thread()->ticket.status == "in_progress"; }))
      << "the chat loads again after the change";
  EXPECT_TRUE(test::allOf<UserCard>(*screen)[0]->expanded()) << "the card keeps its state across loads";

  // The count is taken before the pop, so the wait below looks for a reload caused by closing the
  // chat.
  int listLoads = requestsTo("/admin/support/tickets");
  pages().pop();
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/support/tickets") > listLoads; }))
      << "the desk loads again when the chat closes";
}

TEST_F(SupportDeskTest, AReplyReachesTheUser) {
  long long id = ticketWithSubject("Не подключается");
  AdminTicketScreen screen(context(), id);
  test::Shown window(screen, 480, 1000);
  ASSERT_TRUE(test::spinUntil([&] { return screen.chat().thread() != nullptr; }));
  EXPECT_EQ(screen.title(), "#" + std::to_string(id) + " · Не подключается");
  auto* field = dynamic_cast<Gtk::TextView*>(test::findNamed(screen, "chat-field"));
  auto* send = dynamic_cast<Gtk::Button*>(test::findNamed(screen, "chat-send-button"));
  ASSERT_NE(field, nullptr);
  ASSERT_NE(send, nullptr);
  field->get_buffer()->set_text("Попробуйте ещё раз");
  // settle handles the events from the buffer change before the send button is clicked.
  test::settle();
  send->clicked();
  ASSERT_TRUE(test::spinUntil([&] {
    return screen.chat().thread() && !screen.chat().thread()->messages.empty() &&
           screen.chat().thread()->messages.back().text == "Попробуйте ещё раз";
  }));
  // The reply is checked from the user's side, with the user's own token. It must be the last
  // message and be marked from_admin.
  std::string user = backend().tokenFor("user@quorvel.test");
  auto thread = backend().api("GET", "/support/tickets/" + std::to_string(id), user).json();
  EXPECT_EQ(thread.at("messages").back().at("text"), "Попробуйте ещё раз");
  EXPECT_TRUE(thread.at("messages").back().at("from_admin").get<bool>());
}

TEST_F(SupportDeskTest, AFailedStatusChangeShowsTheFailure) {
  long long id = ticketWithSubject("Оплата");
  AdminTicketScreen screen(context(), id);
  test::Shown window(screen, 480, 1000);
  ASSERT_TRUE(test::spinUntil([&] { return screen.chat().thread() != nullptr; }));
  // The fault is set on all three hosts after the chat has loaded, so only the status change
  // fails.
  for (const char* d : {"m1.localhost", "m2.localhost", "m3.localhost"}) backend().setFault(d, "json403");
  screen.setStatus("open");
  // 30000 ms allows for the failing requests to all three hosts before the message appears.
  ASSERT_TRUE(test::spinUntil([&] { return !message().empty(); }, 30000));
  EXPECT_EQ(message(), "Доступ запрещён");
}

}  // namespace
}  // namespace quorvel::admin
