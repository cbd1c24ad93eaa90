// The ticket list page and the ticket row, against the local backend.
#include "features/support/support_screen.h"

#include <gtest/gtest.h>

#include "features/support/new_ticket_screen.h"
#include "features/shared/support_parts.h"
#include "features/support/ticket_screen.h"
#include <gtkmm/textview.h>
#include "kit/data/load_list.h"
#include "support_fixture.h"

namespace quorvel {
namespace {

using test::allNamed;
using test::named;
using test::settle;
using test::spinUntil;

// Tests set up the backend and state (signedIn, or offline with a token) before open(), so the
// page built from context() talks to what they prepared. `shown` holds the window for the rest of
// the test.
class SupportScreenTest : public test::SupportPagesTest {
 protected:
  // The support page on the stack, in a window.
  SupportScreen& open() {
    // The page is built and pushed before the window is made, so the window first shows the stack
    // with the support page already on top.
    auto page = std::make_unique<SupportScreen>(context());
    // The reference is taken before the move because, after push, the unique_ptr is empty and the
    // stack owns the page.
    SupportScreen& screen = *page;
    pages().push(std::move(page));
    // A second call would replace the earlier window. 480 by 860 is the size handed to Shown.
    shown = std::make_unique<test::Shown>(pages(), 480, 860);
    return screen;
  }
  // Finds the ticket list by its widget name and casts it to the list type, so every test depends
  // on the page naming it support-tickets.
  LoadList<SupportTicket>& list(SupportScreen& s) { return *named<LoadList<SupportTicket>>(s, "support-tickets"); }
  std::unique_ptr<test::Shown> shown;
};

// The fresh account has no tickets. Once loading ends, the list must be in the empty phase, and
// the invitation and the write button must be present beside it.
TEST_F(SupportScreenTest, NoTicketsShowsTheNoteUnderTheInvitation) {
  signedIn("fresh@quorvel.test");
  auto& screen = open();
  // Waits for any phase but loading and checks which one after, so a wrong phase shows as a
  // mismatch rather than a timeout.
  ASSERT_TRUE(spinUntil([&] { return list(screen).phase() != LoadListView::Phase::loading; }));
  EXPECT_EQ(list(screen).phase(), LoadListView::Phase::empty);
  EXPECT_EQ(list(screen).emptyState().title(), "Обращений пока нет");
  EXPECT_NE(test::findNamed(screen, "support-invitation"), nullptr);
  EXPECT_NE(test::findNamed(screen, "write-button"), nullptr);
}

// This account has two tickets on the backend, and they must appear in the order the server lists
// them.
TEST_F(SupportScreenTest, TicketsInTheServersOrderAndALaterFailureKeepsThem) {
  signedIn("user@quorvel.test");
  auto& screen = open();
  ASSERT_TRUE(spinUntil([&] { return list(screen).phase() == LoadListView::Phase::rows; }));
  auto tiles = allNamed(screen, "support-ticket-tile");
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(named<Gtk::Label>(*tiles[0], "ticket-title")->get_text(), "Не подключается");
  EXPECT_EQ(named<Gtk::Label>(*tiles[1], "ticket-title")->get_text(), "Оплата");
  // Loading the list brought the badge up to date.
  ASSERT_TRUE(spinUntil([&] { return requestsFor("/support/summary") > 0; }));

  // All three mirror domains get the fault, so the reload fails whichever mirror the client is on.
  for (const char* d : {"m1.localhost", "m2.localhost", "m3.localhost"}) backend().setFault(d, "error500detail");
  // Counting first lets the wait below tell the reload's request from the first load's.
  int before = requestsFor("/support/tickets");
  screen.load();
  // Both conditions are needed: the request reached a mirror, and the list has finished handling
  // the answer. Without the second, the phase could be checked before the failure arrives.
  ASSERT_TRUE(spinUntil([&] { return requestsFor("/support/tickets") > before && !list(screen).isLoading(); }));
  settle();
  // A failed reload after rows were shown keeps the rows phase and both tiles. The failure goes to
  // the page stack's message bar instead.
  EXPECT_EQ(list(screen).phase(), LoadListView::Phase::rows);
  EXPECT_EQ(allNamed(screen, "support-ticket-tile").size(), 2u);
  ASSERT_TRUE(pages().messages().shown()) << "the failure is told in the message bar";
  EXPECT_EQ(pages().messages().text(), "Сервис на обслуживании");
}

// There is no backend and the token is made up, so the first load fails. That must give the error
// phase with a retry rather than an empty list.
TEST_F(SupportScreenTest, FailedFirstLoadOffersARetry) {
  offline();
  makeState();
  prefs->setString("auth_token", "t");
  auto& screen = open();
  ASSERT_TRUE(spinUntil([&] { return list(screen).phase() == LoadListView::Phase::error; }, 30000));
  EXPECT_FALSE(list(screen).errorText().empty());
  // The error text must not start with the raw exception prefix, so a person reads a sentence
  // rather than a thrown message.
  EXPECT_EQ(list(screen).errorText().rfind("Exception: ", 0), std::string::npos);
}

// Pushing a page above the list must not reload it, but popping back to it must.
TEST_F(SupportScreenTest, ComingBackFromAPageAboveLoadsAgain) {
  signedIn("user@quorvel.test");
  auto& screen = open();
  ASSERT_TRUE(spinUntil([&] { return list(screen).phase() == LoadListView::Phase::rows; }));
  int before = requestsFor("/support/tickets");
  // A plain label is enough as the page above.
  pages().push(std::make_unique<Gtk::Label>("над списком"));
  settle();
  EXPECT_EQ(requestsFor("/support/tickets"), before) << "covering the list does not load it";
  pages().pop();
  // One request more than before: returning to the list loads it once.
  ASSERT_TRUE(spinUntil([&] { return requestsFor("/support/tickets") == before + 1; }));
}

// Goes through the router rather than open(). openSupport puts the support page on the stack
// itself, and the test picks it up as the top page.
TEST_F(SupportScreenTest, WritingATicketThroughTheRouterEndsInItsChatThenTheList) {
  signedIn("fresh@quorvel.test");
  context(false).router.openSupport();
  shown = std::make_unique<test::Shown>(pages(), 480, 860);
  auto* screen = dynamic_cast<SupportScreen*>(pages().top());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(spinUntil([&] { return list(*screen).phase() == LoadListView::Phase::empty; }));

  // Writing from the empty list puts the new-ticket form on top.
  named<Gtk::Button>(*screen, "write-button")->clicked();
  auto* form = dynamic_cast<NewTicketScreen*>(pages().top());
  ASSERT_NE(form, nullptr);
  named<Gtk::TextView>(*form, "ticket-text")->get_buffer()->set_text("Первое обращение");
  // Sending replaces the form with the new ticket's chat, so the stack stays two deep (list, chat)
  // rather than three.
  named<Gtk::Button>(*form, "send-button")->clicked();
  ASSERT_TRUE(spinUntil([&] { return dynamic_cast<TicketScreen*>(pages().top()) != nullptr; }));
  EXPECT_EQ(pages().depth(), 2) << "the chat took the form's place";

  // Popping the chat returns to the list, which loads again and now holds the ticket just written.
  pages().pop();
  // Rows are made once the list has its place on screen.
  ASSERT_TRUE(spinUntil([&] {
    // Both are checked because the phase can already be rows before any tile exists.
    return list(*screen).phase() == LoadListView::Phase::rows && !allNamed(*screen, "support-ticket-tile").empty();
  }));
  auto tiles = allNamed(*screen, "support-ticket-tile");
  ASSERT_EQ(tiles.size(), 1u);
  // The tile's last-message line is the text typed into the form.
  EXPECT_EQ(named<Gtk::Label>(*tiles[0], "ticket-last-text")->get_text(), "Первое обращение");
}

// The click is recorded in `opened` instead of launching anything. The address must equal the
// page's bot constant and begin with the expected bot link.
TEST_F(SupportScreenTest, TelegramButtonOpensTheBot) {
  signedIn("fresh@quorvel.test");
  auto& screen = open();
  named<Gtk::Button>(screen, "telegram-button")->clicked();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], SupportScreen::kBotUrl);
  EXPECT_EQ(opened[0].rfind("https://t.me/QuorvelVPN_support_bot", 0), 0u);
}

class TicketTileTest : public test::UiTest {};

// Each case builds a tile directly, with no backend, and checks how the unread count, staff
// authorship and staff view change its texts and looks.
TEST_F(TicketTileTest, UnreadAndStaffLooks) {
  // In staff view (third tile argument) the title is the ticket's email, or a dash when there is
  // none, and a second line shows the id and subject. Replies from staff get the staff prefix on
  // the last line.
  struct Case {
    long long unread;
    bool fromStaff;
    bool staffView;
    std::optional<std::string> email;
    const char* title;
    const char* secondLine;  // nullptr: none
    const char* last;
  } cases[] = {
      {2, true, false, "a@b.test", "Тема", nullptr, "Поддержка: Ответ"},
      {0, false, false, "a@b.test", "Тема", nullptr, "Ответ"},
      {0, true, true, "a@b.test", "a@b.test", "#12 · Тема", "Поддержка: Ответ"},
      {1, false, true, std::nullopt, "—", "#12 · Тема", "Ответ"},
  };
  for (const auto& c : cases) {
    // The trace names the case by title and unread count, because two cases share the title
    // "Тема".
    SCOPED_TRACE(c.title + std::string(" unread ") + std::to_string(c.unread));
    SupportTicket t;
    t.id = 12;
    t.subject = "Тема";
    t.status = "in_progress";
    t.unread = c.unread;
    t.lastText = "Ответ";
    t.lastFromAdmin = c.fromStaff;
    t.email = c.email;
    t.updatedAt = std::chrono::system_clock::now();
    int taps = 0;
    SupportTicketTile tile(t, [&] { ++taps; }, c.staffView);
    // Shown puts the tile in a 420 by 140 window so that the click at its centre lands on the
    // button.
    test::Shown shown(tile, 420, 140);
    auto* title = named<Gtk::Label>(tile, "ticket-title");
    EXPECT_EQ(title->get_text(), c.title);
    // Weight is read from the label's Pango attributes: 800 when unread, 700 otherwise.
    EXPECT_EQ(test::labelWeight(*title), c.unread > 0 ? 800 : 700);
    EXPECT_EQ(test::findNamed(tile, "unread-dot") != nullptr, c.unread > 0);
    // When unread, the outline is the accent colour at 0.55 opacity; otherwise it is the plain
    // border colour.
    EXPECT_EQ(tile.outline(), c.unread > 0 ? palette::accent.withOpacity(0.55) : palette::border);
    auto* second = named<Gtk::Label>(tile, "ticket-subject-line");
    // The subject line counts as present only when it exists and has a parent. A label that was
    // built but left out of the tile counts as absent.
    EXPECT_EQ(second != nullptr && second->get_parent(), c.secondLine != nullptr);
    if (c.secondLine && second) {
      EXPECT_EQ(second->get_text(), c.secondLine);
    }
    EXPECT_EQ(named<Gtk::Label>(tile, "ticket-last-text")->get_text(), c.last);
    // Every case uses the in_progress status, so the chip text is the same throughout.
    EXPECT_EQ(named<SupportStatusChip>(tile, "support-status-chip")->text(), "В работе");
    // A real click at the centre must run the tap callback exactly once.
    test::clickCentre(*named<Gtk::Button>(tile, "ticket-button"));
    EXPECT_EQ(taps, 1);
  }
}

// Unknown statuses ("closed") and the empty status fall back to the open label and the accent
// colour, as the last two rows show.
TEST(SupportStatusChipTable, LabelsAndColours) {
  struct Case {
    const char* status;
    const char* label;
    Color color;
  } cases[] = {{"resolved", "Решено", palette::success},
               {"in_progress", "В работе", palette::warning},
               {"open", "Открыто", palette::accent},
               {"", "Открыто", palette::accent},
               {"closed", "Открыто", palette::accent}};
  for (const auto& c : cases) {
    EXPECT_EQ(SupportStatusChip::label(c.status), c.label);
    EXPECT_EQ(SupportStatusChip::color(c.status), c.color);
  }
}

}  // namespace
}  // namespace quorvel
