// What a person sends is not lost when its page closes: every write is left
// at once, and the local backend still gets it; a write the backend refuses
// after its page has gone shows its sentence in the message bar of the page
// in view.
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/textview.h>

#include <functional>

#include "features/admin/admin_ticket_screen.h"
#include "features/admin/announcement_tab.h"
#include "features/admin/lead_card.h"
#include "features/admin/list_tabs.h"
#include "features/admin/server_tile.h"
#include "features/admin/user_sheet.h"
#include "features/corp/add_employee_dialog.h"
#include "features/corp/corp_screen.h"
#include "features/servers/server_sheet.h"
#include "features/support/new_ticket_screen.h"
#include "features/support/ticket_screen.h"
#include "kit/overlay/dialog.h"
#include "kit/widgets/gradient_button.h"
#include "support/support_fixture.h"

namespace quorvel {
namespace {

using test::allNamed;
using test::named;
using test::settle;
using test::spinUntil;

// Every descendant of `root` that is a T, in tree order.
template <class T>
std::vector<T*> every(Gtk::Widget& root) {
  // Matches by type rather than by name, unlike allNamed, visiting each widget before its
  // children.
  std::vector<T*> out;
  // A std::function holds the walker because a lambda cannot call itself by name; it captures
  // `out` and itself by reference.
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) walk(*child);
  };
  walk(root);
  return out;
}

// The public using-declarations let the WriteCase lambdas, which are not members, reach the
// fixture's protected helpers.
class WritesTest : public test::SupportPagesTest {
 protected:
  // The window is dropped before the base tears down the pages and the backend.
  void TearDown() override {
    shown.reset();
    test::SupportPagesTest::TearDown();
  }

 public:
  // What the table's steps use.
  using test::SupportPagesTest::api;
  using test::SupportPagesTest::context;
  using test::SupportPagesTest::pageRouter;
  using test::SupportPagesTest::pages;
  using test::SupportPagesTest::requestsFor;
  using test::SupportPagesTest::state;

  // Puts `page` on the page stack, in a window.
  template <class T>
  T& push(std::unique_ptr<T> page) {
    // The reference is taken before the stack takes ownership.
    T& p = *page;
    pages().push(std::move(page));
    // show() makes the window only on the first call, so later pushes reuse it; it then lets the
    // loop settle.
    show();
    return p;
  }
  template <class T>
  T& present(std::unique_ptr<T> layer) {
    T& l = *layer;
    pages().present(std::move(layer));
    show();
    return l;
  }
  void show() {
    if (!shown) shown = std::make_unique<test::Shown>(pages(), 480, 1100);
    settle();
  }
  template <class T>
  T& top() {
    return *dynamic_cast<T*>(pages().top());
  }
  // The backend as `email` sees it.
  nlohmann::json get(const std::string& email, const std::string& path) {
    // Asks the backend directly with the account's own token, outside the app's client, so
    // `landed` checks see what the server holds.
    return backend().api("GET", path, tokenOf(email)).json();
  }
  // The id of the first ticket the server lists for the account.
  long long firstTicket(const std::string& email) { return get(email, "/support/tickets").at(0).at("id"); }
  // Every mirror answers 500 with the service's own sentence from now on.
  void refuseEverything() {
    // The fault is set on every mirror, so failing over cannot reach one that works.
    for (const auto& d : test::kScreenMirrors) backend().setFault(d, "error500detail");
  }
  // The answer reaches the page from the loop, and the write starts then.
  void waitWriteStarted() { ASSERT_TRUE(spinUntil([&] { return pages().writes().running() > 0; })); }
  void answerConfirm() {
    // Waits for a confirm dialog to be the top layer, then presses its action button.
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<Dialog*>(pages().topLayer()) != nullptr; }));
    dynamic_cast<Dialog*>(pages().topLayer())->actionButton().clicked();
  }
  // Finds the ward card on the top page whose title label equals `title`, or null when none
  // matches.
  Gtk::Widget* wardCard(const std::string& title) {
    for (auto* c : allNamed(*pages().top(), "ward-card"))
      if (named<Gtk::Label>(*c, "ward-title")->get_text() == title) return c;
    return nullptr;
  }
  void wardMenu(const std::string& title, const std::string& entry) {
    // Menu entries are matched by accessible name; when several match, the last one wins.
    auto* popover = named<Gtk::MenuButton>(*wardCard(title), "ward-menu")->get_popover();
    Gtk::Button* chosen = nullptr;
    for (auto* e : allNamed(*popover, "ward-menu-entry"))
      if (e->get_accessible()->get_name() == entry) chosen = static_cast<Gtk::Button*>(e);
    ASSERT_NE(chosen, nullptr);
    chosen->clicked();
  }
  // Looks the ward up through the corp account's list and returns JSON null when no ward has the
  // email, which is what EmployeeDelete's check relies on.
  nlohmann::json ward(const std::string& email) {
    for (auto& w : get("corp@quorvel.test", "/corp/wards"))
      if (w.value("email", "") == email) return w;
    return nullptr;
  }
  // What the console gives its tabs for their messages.
  std::function<void(const std::string&)> snack() {
    // Sends a tab's message to the page stack's message bar.
    return [this](const std::string& text) { pages().showMessage(text); };
  }
  // Gives empty text when the bar is hidden, so a dismissed bar's old text cannot match.
  std::string barText() { return pages().messages().shown() ? pages().messages().text() : ""; }

  std::unique_ptr<test::Shown> shown;
  nlohmann::json before;  // what a case remembers of the backend before sending
};

// The test calls open, then send, then clears the stack, then polls `landed`. `failure` is
// compared with the bar text in the refusal test.
struct WriteCase {
  const char* name;
  const char* account;
  // Builds the page and waits for what it loads.
  std::function<void(WritesTest&)> open;
  // Does what the person does; the write has started when it returns.
  std::function<void(WritesTest&)> send;
  // Whether the backend holds the result.
  std::function<bool(WritesTest&)> landed;
  // The sentence of the write's page for the backend's "Сервис на
  // обслуживании"; empty when the page has none.
  std::string failure;
};

// The sentence the support list also shows after the error500detail fault.
const char* kRefused = "Сервис на обслуживании";

// The case names become the parameterized test names.
std::vector<WriteCase> writeCases() {
  return {
      {"NewTicket", "writes-ticket@quorvel.test",
       [](WritesTest& t) { t.push(std::make_unique<NewTicketScreen>(t.context(false))); },
       [](WritesTest& t) {
         auto& form = t.top<NewTicketScreen>();
         named<Gtk::TextView>(form, "ticket-text")->get_buffer()->set_text("Ушёл сразу после отправки");
         // Settling after typing lets the form take in the text before the send button is pressed.
         settle();
         named<GradientButton>(form, "send-button")->clicked();
       },
       [](WritesTest& t) { return t.get("writes-ticket@quorvel.test", "/support/tickets").size() == 1; },
       kRefused},
      {"ChatReply", "user@quorvel.test",
       [](WritesTest& t) {
         // `before` keeps the ticket and its messages so that `landed` can check exactly one
         // message was added.
         long long id = t.firstTicket("user@quorvel.test");
         t.before = t.get("user@quorvel.test", "/support/tickets/" + std::to_string(id));
         t.push(std::make_unique<TicketScreen>(t.context(false), id, "Обращение"));
         // The wait for a bubble makes sure the chat has loaded before anything is sent.
         ASSERT_TRUE(spinUntil([&] { return test::findNamed(*t.pages().top(), "bubble-text") != nullptr; }));
       },
       [](WritesTest& t) {
         auto& page = *t.pages().top();
         named<Gtk::TextView>(page, "chat-field")->get_buffer()->set_text("Ответ вдогонку");
         named<Gtk::Button>(page, "chat-send-button")->clicked();
       },
       [](WritesTest& t) {
         long long id = t.before.at("ticket").at("id");
         auto now = t.get("user@quorvel.test", "/support/tickets/" + std::to_string(id));
         return now.at("messages").size() == t.before.at("messages").size() + 1;
       },
       kRefused},
      {"AnnouncementPublish", "staff@quorvel.test",
       [](WritesTest& t) {
         // The tab gets the api, the stack's write runner and the message callback. Its failure
         // sentence carries a prefix, as this case's failure field shows.
         t.push(std::make_unique<admin::AnnouncementTab>(*t.api, t.pages().writes(), t.snack()));
       },
       [](WritesTest& t) {
         auto& tab = t.top<admin::AnnouncementTab>();
         tab.titleField().set_text("Оставлено на ходу");
         tab.bodyField().get_buffer()->set_text("Текст");
         tab.publishButton().clicked();
       },
       [](WritesTest& t) {
         auto now = t.get("staff@quorvel.test", "/announcements/current");
         return now.at("announcement").is_object() && now["announcement"].value("title", "") == "Оставлено на ходу";
       },
       std::string("Не получилось: ") + kRefused},
      {"AnnouncementWithdraw", "staff@quorvel.test",
       [](WritesTest& t) {
         t.push(std::make_unique<admin::AnnouncementTab>(*t.api, t.pages().writes(), t.snack()));
         // Withdrawing needs a current announcement, so the wait lasts until the tab has loaded
         // one.
         ASSERT_TRUE(spinUntil([&] { return t.top<admin::AnnouncementTab>().current().has_value(); }));
       },
       [](WritesTest& t) { t.top<admin::AnnouncementTab>().startClear(); },
       [](WritesTest& t) { return t.get("staff@quorvel.test", "/announcements/current").at("announcement").is_null(); },
       std::string("Не получилось: ") + kRefused},
      {"TicketStatus", "staff@quorvel.test",
       [](WritesTest& t) {
         // The staff's open tickets with an empty search; the first one is the ticket that gets
         // changed.
         t.before = t.get("staff@quorvel.test", "/admin/support/tickets?status=open&q=");
         ASSERT_FALSE(t.before.empty());
         t.push(std::make_unique<admin::AdminTicketScreen>(t.context(false), t.before.at(0).at("id").get<long long>()));
       },
       [](WritesTest& t) { t.top<admin::AdminTicketScreen>().setStatus("resolved"); },
       [](WritesTest& t) {
         auto id = std::to_string(t.before.at(0).at("id").get<long long>());
         return t.get("staff@quorvel.test", "/admin/support/tickets/" + id).at("ticket").at("status") == "resolved";
       },
       kRefused},
      {"LeadStatus", "staff@quorvel.test",
       [](WritesTest& t) {
         t.before = t.get("staff@quorvel.test", "/admin/leads");
         t.push(std::make_unique<admin::AdminLeadsTab>(*t.api, t.pages()));
         ASSERT_TRUE(spinUntil([&] { return every<admin::LeadCard>(*t.pages().top()).size() == 3; }));
       },
       [](WritesTest& t) {
         auto card = every<admin::LeadCard>(*t.pages().top())[0];
         // The first card's move button changes that lead's status. `landed` compares the first
         // lead's status before and after.
         dynamic_cast<Gtk::Button*>(allNamed(*card, "admin-lead-move")[0])->clicked();
       },
       [](WritesTest& t) {
         return t.get("staff@quorvel.test", "/admin/leads").at(0).at("status") != t.before.at(0).at("status");
       },
       kRefused},
      {"ServerReconnect", "staff@quorvel.test",
       [](WritesTest& t) {
         t.push(std::make_unique<admin::AdminServersTab>(*t.api, t.pages()));
         ASSERT_TRUE(spinUntil([&] { return !every<admin::ServerTile>(*t.pages().top()).empty(); }));
       },
       [](WritesTest& t) {
         // The last tile with a reconnect button is used; tiles without one return null.
         Gtk::Button* reconnect = nullptr;
         for (auto* tile : every<admin::ServerTile>(*t.pages().top()))
           if (tile->reconnectButton()) reconnect = tile->reconnectButton();
         ASSERT_NE(reconnect, nullptr);
         // `landed` counts POSTs under /admin/servers/ by prefix and needs exactly one.
         reconnect->clicked();
       },
       [](WritesTest& t) { return t.requestsFor("/admin/servers/", "POST", true) == 1; },
       kRefused},
      {"UserChip", "staff@quorvel.test",
       [](WritesTest& t) {
         // `before` keeps the user record, whose expire time is the baseline for the +30 days
         // chip.
         for (auto& u : t.get("staff@quorvel.test", "/admin/users?q=fresh@quorvel.test"))
           if (u.value("email", nlohmann::json()) == "fresh@quorvel.test") t.before = u;
         // The user sheet is presented as a layer over the page, not pushed as a page.
         t.present(std::make_unique<admin::UserSheet>(*t.api, t.pages(), AdminUser::fromJson(t.before)));
       },
       [](WritesTest& t) {
         Gtk::Button* chip = nullptr;
         for (auto* w : allNamed(*t.pages().topLayer(), "admin-user-action"))
           if (w->get_accessible()->get_name() == "+30 дн.") chip = static_cast<Gtk::Button*>(w);
         ASSERT_NE(chip, nullptr);
         chip->clicked();  // the chips give way to a spinner
       },
       [](WritesTest& t) {
         // +30 days means expire grows by 30 × 86400 = 2,592,000 seconds.
         for (auto& u : t.get("staff@quorvel.test", "/admin/users?q=fresh@quorvel.test"))
           if (u.value("email", nlohmann::json()) == "fresh@quorvel.test")
             return u.at("expire").get<long long>() == t.before.at("expire").get<long long>() + 30 * 86400;
         // No matching user means the write has not landed yet.
         return false;
       },
       std::string("Не получилось: ") + kRefused},
      {"EmployeeSwitchOff", "corp@quorvel.test",
       [](WritesTest& t) {
         t.push(std::make_unique<CorpScreen>(t.context(false)));
         ASSERT_TRUE(spinUntil([&] { return t.wardCard("Отдел продаж") != nullptr; }));
       },
       [](WritesTest& t) {
         t.wardMenu("Отдел продаж", "Отключить");
         t.answerConfirm();
         // Waiting here makes send return only once the write runs, as WriteCase requires.
         t.waitWriteStarted();
       },
       [](WritesTest& t) { return t.ward("ward2@quorvel.test").value("status", "") != "active"; }, kRefused},
      {"EmployeeDelete", "corp@quorvel.test",
       [](WritesTest& t) {
         t.push(std::make_unique<CorpScreen>(t.context(false)));
         ASSERT_TRUE(spinUntil([&] { return t.wardCard("Склад") != nullptr; }));
       },
       [](WritesTest& t) {
         t.wardMenu("Склад", "Удалить");
         t.answerConfirm();
         t.waitWriteStarted();
       },
       [](WritesTest& t) { return t.ward("ward3@quorvel.test").is_null(); }, kRefused},
      {"DeviceDetach", "corp@quorvel.test",
       [](WritesTest& t) {
         t.push(std::make_unique<CorpScreen>(t.context(false)));
         ASSERT_TRUE(spinUntil([&] { return !allNamed(*t.pages().top(), "detach-button").empty(); }));
         // `before` is taken after the cards show and gives the device count to compare.
         t.before = t.ward("ward1@quorvel.test");
       },
       [](WritesTest& t) {
         static_cast<Gtk::Button*>(allNamed(*t.wardCard("Иван Петров — бухгалтерия"), "detach-button").at(0))->clicked();
         t.answerConfirm();
         t.waitWriteStarted();
       },
       [](WritesTest& t) {
         // Landed when the ward has one device fewer than before.
         return t.ward("ward1@quorvel.test").at("devices_used") == t.before.at("devices_used").get<int>() - 1;
       },
       kRefused},
      {"AddEmployee", "corp@quorvel.test",
       [](WritesTest& t) {
         t.push(std::make_unique<CorpScreen>(t.context(false)));
         ASSERT_TRUE(spinUntil([&] { return t.wardCard("Склад") != nullptr; }));
       },
       [](WritesTest& t) {
         named<GradientButton>(*t.pages().top(), "add-employee-button")->clicked();
         // The add button puts the dialog on as a layer at once, so it is read straight away.
         auto* dialog = dynamic_cast<AddEmployeeDialog*>(t.pages().topLayer());
         ASSERT_NE(dialog, nullptr);
         named<Gtk::Entry>(*dialog, "employee-email")->set_text("late.hire@quorvel.test");
         named<Gtk::Button>(*dialog, "dialog-confirm")->clicked();
       },
       [](WritesTest& t) { return !t.ward("late.hire@quorvel.test").is_null(); }, kRefused},
      {"SubscriptionReload", "user@quorvel.test",
       [](WritesTest& t) {
         t.context(false);
         t.pages().setBottom(std::make_unique<Gtk::Label>("главная"));
         t.show();
         // The server list is emptied so that `landed` can see the reload fill it.
         t.state->servers.clear();
         // The picker opens as a layer over the label page.
         t.pageRouter->openServerPicker();
         settle();
       },
       [](WritesTest& t) { dynamic_cast<ServerSheet*>(t.pages().topLayer())->refreshButton().clicked(); },
       [](WritesTest& t) { return !t.state->servers.empty(); },
       // The picker tells a failed reload by its button alone.
       ""},
  };
}

// Prints only the name, since the std::function members cannot be printed.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteSurvivesTest : public WritesTest, public ::testing::WithParamInterface<WriteCase> {};

// The stack is cleared right after sending; the write must still reach the backend, and the write
// runner must drain.
TEST_P(WriteSurvivesTest, LeavingRightAfterSendingKeepsTheWrite) {
  const WriteCase& c = GetParam();
  signedIn(c.account);
  c.open(*this);
  // An ASSERT inside a case's lambda only returns from that lambda, so these checks stop the test
  // after a fatal failure there.
  ASSERT_FALSE(HasFatalFailure());
  c.send(*this);
  ASSERT_FALSE(HasFatalFailure());
  pages().clear();
  settle();
  EXPECT_EQ(pages().depth(), 0);
  ASSERT_TRUE(spinUntil([&] { return c.landed(*this); }, 20000)) << "the backend holds what was sent";
  // A running count back at 0 shows the write finished, not just that it landed.
  ASSERT_TRUE(spinUntil([&] { return pages().writes().running() == 0; }, 20000));
}

// With every mirror refusing, the failure sentence still appears in the bar, even though the page
// that sent the write is gone.
TEST_P(WriteSurvivesTest, AFailureAfterThePageWentShowsItsSentenceOnThePageInView) {
  const WriteCase& c = GetParam();
  // SubscriptionReload has an empty failure sentence, so it is skipped here.
  if (c.failure.empty()) GTEST_SKIP() << "no sentence for this write";
  signedIn(c.account);
  c.open(*this);
  ASSERT_FALSE(HasFatalFailure());
  // Faults are set after open, so loading still works, and before send, so the write fails.
  refuseEverything();
  c.send(*this);
  ASSERT_FALSE(HasFatalFailure());
  pages().clear();
  // Any message shown so far is dismissed, so only a later one can match.
  pages().messages().dismiss();
  ASSERT_TRUE(spinUntil([&] { return pages().writes().running() == 0; }, 20000));
  ASSERT_TRUE(spinUntil([&] { return barText() == c.failure; }, 5000)) << barText();
  backend().resetFaults();
}

// Each instance is named after its case, e.g.
// Writes/WriteSurvivesTest.LeavingRightAfterSendingKeepsTheWrite/NewTicket.
INSTANTIATE_TEST_SUITE_P(Writes, WriteSurvivesTest, ::testing::ValuesIn(writeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
