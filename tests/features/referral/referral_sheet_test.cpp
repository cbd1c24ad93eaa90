// The referral sheet against the local backend: loading, the two kinds of
// statistics line, a failure with "Повторить", and copying the link.
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/stack.h>

#include <memory>

#include "features/referral/referral_sheet.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/service_site.h"
#include "support/ui/screens_harness.h"

namespace quorvel {
namespace {

using test::findNamed;
using test::settle;
using test::Shown;
using test::spinUntil;

class ReferralSheetTest : public test::ScreensTest {
 protected:
  // The window goes first, then the sheet it shows, and only then the base harness that owns the
  // api and backend the sheet uses, so the window never refers to a freed sheet.
  void TearDown() override {
    shown.reset();
    sheet.reset();
    ScreensTest::TearDown();
  }

  // Opens a new sheet; `first` is what it showed before any answer came.
  ReferralSheet& open() {
    // Whatever an earlier open() built is released before the next sheet is made, so a second
    // open() in one test starts from nothing; the copy test relies on this to see the button start
    // over.
    shown.reset();
    sheet.reset();
    // The service is rebuilt from the api's endpoints on every open(), and it must outlive the
    // sheet, which is handed a reference to it.
    service.emplace(api->endpoints());  // the client in use now
    sheet = std::make_unique<ReferralSheet>(*api, *service);
    // These three values are read right after construction, before the main loop has run once, so
    // they record the state before the backend could answer.
    first = sheet->shown();
    firstExplanation = text("referral-explanation");
    spinnerFirst = visible("loading");
    shown = std::make_unique<Shown>(*sheet, 440, 520);
    return *sheet;
  }
  // Runs the loop until the sheet reports `what`, then lets pending layout and redraw finish;
  // returns false on timeout, so callers ASSERT it before reading the loaded widgets.
  bool settledIn(ReferralSheet::Shown what) {
    bool ok = spinUntil([&] { return sheet->shown() == what; });
    settle();
    return ok;
  }
  std::string text(const char* name) {
    auto* l = dynamic_cast<Gtk::Label*>(findNamed(*sheet, name));
    return l ? l->get_text().raw() : std::string("<none>");
  }
  // Shown: visible, and the page in view of every stack it sits in.
  bool visible(const char* name) {
    Gtk::Widget* w = findNamed(*sheet, name);
    if (!w || !w->is_visible()) return false;
    // Walks up from the widget towards the sheet. Wherever the parent is a Gtk::Stack whose
    // visible child is not this ancestor, the widget lies on a hidden page. For example, the
    // spinner inside a stack that shows the loaded page is still visible itself, but the result is
    // false. The walk also stops at a widget with no parent.
    for (Gtk::Widget* child = w; child != sheet.get() && child->get_parent(); child = child->get_parent())
      if (auto* stack = dynamic_cast<Gtk::Stack*>(child->get_parent()); stack && stack->get_visible_child() != child)
        return false;
    return true;
  }
  std::string copyLabel() {
    Gtk::Widget* copy = findNamed(*sheet, "referral-copy");
    // The button's accessible name is what assistive tools announce; the tests expect it to switch
    // between the copy label and the copied label.
    return copy ? copy->get_accessible()->get_name() : "<none>";
  }

  // Declared before sheet and shown, so member destruction frees the window first, then the sheet,
  // then the service.
  std::optional<ServiceSite> service;
  std::unique_ptr<ReferralSheet> sheet;
  std::unique_ptr<Shown> shown;
  ReferralSheet::Shown first{};
  std::string firstExplanation;
  bool spinnerFirst = false;
};

TEST_F(ReferralSheetTest, LoadsTheLinkAndTheStatisticsOfAnInviter) {
  backend();
  makeState();
  signIn("user@quorvel.test");
  open();
  // Checked on the snapshot from open(), not on the live sheet, which may already have an answer.
  EXPECT_EQ(first, ReferralSheet::Shown::loading);
  EXPECT_TRUE(spinnerFirst);
  // Until the record is there, the bonus reads 14 days.
  EXPECT_EQ(firstExplanation,
            "Отправьте другу свою ссылку. Когда он впервые оплатит подписку, вы оба получите по 14 дней.");
  // ASSERT, because every check below reads widgets that exist only on the loaded page.
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::loaded));
  EXPECT_FALSE(visible("loading"));
  EXPECT_FALSE(visible("load-error"));
  EXPECT_EQ(text("referral-title"), "Пригласите друга");
  // The link is the local backend's host with its real port, then /r/ and the account's code, so
  // the port has to be read at run time.
  EXPECT_EQ(text("referral-link"), "https://m1.localhost:" + std::to_string(backend().port()) + "/r/QUSER7");
  // The seeded inviter has three invited accounts; the backend counts who paid.
  const std::string stats = text("referral-stats");
  // rfind(prefix, 0) == 0 is a starts-with test; the paid count and the amount earned are left
  // open because the backend computes them.
  EXPECT_EQ(stats.rfind("Приглашено: 3 · оплатили: ", 0), 0u) << stats;
  EXPECT_NE(stats.find(" · вы получили: "), std::string::npos) << stats;
  EXPECT_EQ(text("referral-footnote"),
            "Друг может указать ваш код и сам — в личном кабинете на m1.localhost, до своей первой оплаты.");
  EXPECT_EQ(copyLabel(), "Скопировать ссылку");
}

TEST_F(ReferralSheetTest, WithNobodyInvitedTheLineShowsTheCode) {
  backend();
  makeState();
  signIn("expired@quorvel.test");
  open();
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::loaded));
  const std::string stats = text("referral-stats");
  // Only the prefix up to the code's first letter is fixed; the rest of the code is not checked.
  EXPECT_EQ(stats.rfind("Ваш код: Q", 0), 0u) << stats;
  EXPECT_NE(stats.find(". Пока никого не пригласили."), std::string::npos) << stats;
}

TEST_F(ReferralSheetTest, AFailureOffersRetryAndARetryThatWorksShowsTheLink) {
  backend();
  makeState();
  signIn();
  // The fault is set before open(), so the very first request of the sheet fails.
  backend().setFault("m1.localhost", "error500detail");
  ReferralSheet& s = open();
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::failed));
  // The backend's own sentence, with the retry beside it.
  EXPECT_EQ(text("load-error"), "Сервис на обслуживании");
  EXPECT_TRUE(visible("retry"));
  // The loaded page sits in a stack that shows the error page, so visible() is false for it.
  EXPECT_FALSE(visible("referral-loaded"));
  // Faults are cleared before the click, so the retry's request gets a normal answer.
  backend().resetFaults();
  test::clickCentre(*findNamed(s, "retry"));
  // Read at once after the click, before any answer could come: the sheet must leave the failed
  // state synchronously.
  EXPECT_NE(s.shown(), ReferralSheet::Shown::failed) << "the retry shows the spinner again";
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::loaded));
  EXPECT_FALSE(visible("load-error"));
  EXPECT_TRUE(visible("referral-link"));
  EXPECT_TRUE(visible("referral-copy"));
  EXPECT_TRUE(visible("referral-stats"));
}

TEST_F(ReferralSheetTest, WithoutAConnectionTheRequestLayersSentenceShows) {
  backend();
  makeState();
  signIn();
  offline();
  open();
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::failed));
  const std::string error = text("load-error");
  EXPECT_FALSE(error.empty());
  // The request layer's message is shown, never a text that names an exception type.
  EXPECT_EQ(error.find("Exception"), std::string::npos) << error;
}

TEST_F(ReferralSheetTest, CopyPutsTheLinkOnTheClipboardAndStaysCopiedUntilClosed) {
  backend();
  makeState();
  signIn();
  ReferralSheet& s = open();
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::loaded));
  // The clipboard is seeded with other text, so the later read can match only if the copy replaced
  // it.
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text("что-то другое");
  test::clickCentre(*findNamed(s, "referral-copy"));
  EXPECT_TRUE(s.copied());
  // wait_for_text runs the loop until the clipboard answers, so the comparison sees the copied
  // text.
  EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), text("referral-link"));
  EXPECT_EQ(copyLabel(), "Ссылка скопирована");
  // A reload does not take the copied look away while the sheet is open.
  s.reload();
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::loaded));
  EXPECT_EQ(copyLabel(), "Ссылка скопирована");
  // Opened again: a new request, and the button starts over.
  ReferralSheet& again = open();
  EXPECT_EQ(first, ReferralSheet::Shown::loading);
  EXPECT_FALSE(again.copied());
  EXPECT_EQ(copyLabel(), "Скопировать ссылку");
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::loaded));
}

TEST_F(ReferralSheetTest, CopyWorksFromTheKeyboard) {
  backend();
  makeState();
  signIn();
  ReferralSheet& s = open();
  ASSERT_TRUE(settledIn(ReferralSheet::Shown::loaded));
  Gtk::Widget& copy = *findNamed(s, "referral-copy");
  EXPECT_TRUE(copy.get_can_focus());
  copy.grab_focus();
  ASSERT_TRUE(copy.is_focus());
  // Enter on the focused button activates it, as Space does.
  copy.activate();
  // activate() can finish the copy later, so the test spins until copied() is true.
  EXPECT_TRUE(spinUntil([&] { return s.copied(); }));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST_F(ReferralSheetTest, TheRouterOpensItAsABottomSheetThatShowsEverything) {
  backend();
  makeState();
  signIn();
  PageContext& ctx = context(false);
  auto* base = new Gtk::Label("page");
  pages().setBottom(std::unique_ptr<Gtk::Widget>(base));
  Shown window(pages(), 480, 1000);
  ctx.router.openReferral();
  settle();
  // One layer over the bottom page shows the router pushed the sheet as an overlay, not as a page.
  ASSERT_EQ(pages().layers(), 1);
  auto* content = dynamic_cast<ReferralSheet*>(findNamed(pages(), "referral-sheet"));
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(spinUntil([&] { return content->shown() == ReferralSheet::Shown::loaded; }));
  settle();
  // Tall enough window: nothing is scrolled out of sight.
  Gtk::Widget* footnote = findNamed(*content, "referral-footnote");
  // Both rectangles are in pages() coordinates, so the footnote's bottom edge can be compared with
  // the sheet container's.
  GdkRectangle f = test::boundsIn(*footnote, pages());
  GdkRectangle sheet = test::boundsIn(*findNamed(pages(), "sheet"), pages());
  EXPECT_GT(f.height, 10);
  EXPECT_LE(f.y + f.height, sheet.y + sheet.height) << "the footnote is inside the sheet";
  int min = 0, nat = 0;
  // The natural height for the width the sheet was given; allocation plus margins at least that
  // large means no content was cut off or scrolled away.
  content->get_preferred_height_for_width(content->get_allocated_width(), min, nat);
  EXPECT_GE(content->get_allocated_height() + content->get_margin_top() + content->get_margin_bottom(), nat);
  // Escape closes it, like every sheet.
  EXPECT_TRUE(pages().back());
  settle();
  EXPECT_EQ(pages().layers(), 0);
}

}  // namespace
}  // namespace quorvel
