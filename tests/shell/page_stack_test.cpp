// The page stack: pages over the bottom one, layers over the pages, keys for
// the page in view, confirmation inside the window.
#include "shell/page_stack.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "kit/overlay/dialog.h"
#include "kit/overlay/sheet.h"
#include "kit/overlay/tour_view.h"
#include "runtime/async.h"
#include "shell/page_hooks.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

// A page that records its keys and its closing.
class KeyPage : public Gtk::Box, public PageHooks {
 public:
  // The id doubles as the widget name, which the tests read back through
  // `stack.top()->get_name()`. The journal is not owned: it points at the fixture's `log`, which
  // outlives every stack built inside a test body.
  explicit KeyPage(std::string name, std::vector<std::string>* log) : id(std::move(name)), journal(log) {
    set_name(id);
    button.set_label(id);
    pack_start(button, false, false);
    show_all();
  }
  // Only F5 is claimed, and returning true marks it handled. Every other key, Escape and Tab
  // included, is left unhandled by the page.
  bool onPageKey(const GdkEventKey& key) override {
    if (key.keyval != GDK_KEY_F5) return false;
    journal->push_back(id + " F5");
    return true;
  }
  // Each closing adds one "<id> closing" entry, so the log shows which pages were ended and in
  // what order.
  void onPageClosing() override { journal->push_back(id + " closing"); }
  // The button is public so that tests can focus it, click it and use it as a tour anchor.
  Gtk::Button button;

 private:
  std::string id;
  std::vector<std::string>* journal;
};

class PageStackTest : public test::UiTest {
 protected:
  std::vector<std::string> log;
  // Every page made here writes into the same fixture log, so one vector holds a whole test's key
  // and closing events.
  std::unique_ptr<KeyPage> page(const std::string& name) { return std::make_unique<KeyPage>(name, &log); }
};

TEST_F(PageStackTest, PushPopAndReplaceReportEveryEndAndShowOnlyThePageInView) {
  PageStack stack;
  stack.setBottom(page("home"));
  test::Shown shown(stack, 420, 700);
  Gtk::Widget* home = stack.bottom();

  int ended = 0;
  // The callback passed with `push` runs when that page ends: by replace, by pop or by clear.
  stack.push(page("settings"), [&] { ++ended; });
  settle();
  EXPECT_EQ(stack.depth(), 1);
  EXPECT_EQ(stack.top()->get_name(), "settings");
  EXPECT_FALSE(home->get_visible()) << "the page below is not drawn";

  // Replacing ends "settings" and fires its callback, so `ended` becomes 1. The +10 belongs to
  // "apps" and fires only when apps ends. After the pop below, 1 + 10 = 11.
  stack.replace(page("apps"), [&] { ended += 10; });
  settle();
  EXPECT_EQ(ended, 1) << "the replaced page has ended";
  EXPECT_EQ(stack.depth(), 1);
  EXPECT_EQ(stack.top()->get_name(), "apps");

  stack.pop();
  settle();
  EXPECT_EQ(ended, 11);
  EXPECT_EQ(stack.depth(), 0);
  EXPECT_TRUE(home->get_visible());
  EXPECT_EQ(log, (std::vector<std::string>{"settings closing", "apps closing"}));

  // The bottom page is never popped.
  stack.pop();
  // With depth 0, `top()` gives the bottom page itself.
  EXPECT_EQ(stack.top(), home);
}

TEST_F(PageStackTest, KeysGoOnlyToThePageInViewAndEscapeClosesLayerThenPage) {
  PageStack stack;
  stack.setBottom(page("home"));
  test::Shown shown(stack, 420, 700);

  test::sendKey(shown.window, GDK_KEY_F5);
  EXPECT_EQ(log, std::vector<std::string>{"home F5"});

  log.clear();
  stack.push(page("settings"));
  settle();
  test::sendKey(shown.window, GDK_KEY_F5);
  EXPECT_EQ(log, std::vector<std::string>{"settings F5"}) << "the home page out of view hears nothing";

  // With a sheet open, the page under it hears nothing either; Escape
  // closes the sheet first, then the page.
  log.clear();
  // A raw pointer is kept before ownership moves into the stack, so it can be compared with
  // `topLayer()`.
  auto sheet = std::make_unique<Sheet>("Лист");
  Sheet* open = sheet.get();
  stack.present(std::move(sheet));
  settle();
  EXPECT_EQ(stack.topLayer(), open);
  test::sendKey(shown.window, GDK_KEY_F5);
  EXPECT_TRUE(log.empty());
  // The first Escape takes only the sheet; the settings page is still there, at depth 1.
  test::sendKey(shown.window, GDK_KEY_Escape);
  settle();
  EXPECT_EQ(stack.layers(), 0);
  EXPECT_EQ(stack.depth(), 1);
  test::sendKey(shown.window, GDK_KEY_Escape);
  settle();
  EXPECT_EQ(stack.depth(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"settings closing"});
  // Escape on the bottom page does nothing.
  test::sendKey(shown.window, GDK_KEY_Escape);
  EXPECT_EQ(stack.top()->get_name(), "home");
}

// The guided tour is a layer of its own over the page: while it holds the
// keyboard, the page under it hears neither F5 nor Escape.
TEST_F(PageStackTest, AGuidedTourOverThePageKeepsItsKeys) {
  PageStack stack;
  auto home = page("home");
  // The page is reached through this pointer after `std::move`, for the tour anchor and the focus
  // check.
  KeyPage* homePage = home.get();
  stack.setBottom(std::move(home));
  test::Shown shown(stack, 420, 700);
  bool ended = false;
  // The lambda takes no captures and gets its data as parameters. Its coroutine frame therefore
  // holds the pointers themselves, not a closure that dies at the end of this statement.
  spawn([](PageStack* s, Gtk::Widget* anchor, bool* ended) -> Task<void> {
    std::vector<TourStep> steps(1);
    steps[0].anchor = anchor;
    steps[0].title = "Кнопка";
    steps[0].body = "Одна кнопка";
    co_await Tour::show(*s, std::move(steps));
    *ended = true;
  }(&stack, &homePage->button, &ended));
  // The focus must sit inside the stack but outside the home page, which means it is on the tour's
  // layer.
  ASSERT_TRUE(spinUntil([&] {
    Gtk::Widget* focus = shown.window.get_focus();
    return focus && focus->is_ancestor(stack) && !focus->is_ancestor(*homePage);
  })) << "the tour takes the keyboard";
  test::sendKey(shown.window, GDK_KEY_F5);
  test::sendKey(shown.window, GDK_KEY_Escape);
  settle();
  EXPECT_TRUE(log.empty());
  // The tour is still awaited when the test ends.
  EXPECT_FALSE(ended) << "Escape does not end the tour";
}

// A page that puts the focus on one of its fields once it is on screen.
class FieldPage : public Gtk::Box {
 public:
  // The button comes before the entry, so a default "first control" focus would land on the
  // button. That makes the page's own choice of the entry visible in the test.
  FieldPage() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    pack_start(first, false, false);
    pack_start(field, false, false);
    show_all();
  }
  // The base mapping runs first, then the focus is taken, so the page makes its choice as it comes
  // on screen.
  void on_map() override {
    Gtk::Box::on_map();
    field.grab_focus();
  }
  Gtk::Button first{"first"};
  Gtk::Entry field;
};

// The keyboard goes to the page in view: its first control, or the one the
// page chose for itself; a page closing gives it back.
TEST_F(PageStackTest, ThePageInViewGetsTheKeyboard) {
  PageStack stack;
  test::Shown shown(stack, 420, 700);
  ASSERT_TRUE(test::activate(shown.window));
  // The bottom page is set after the window is shown and active, so a page arriving into a live
  // window must still take the keyboard.
  stack.setBottom(page("home"));
  settle();
  // `bottom()` gives a `Gtk::Widget`; the cast holds because the page set just above is a
  // `KeyPage`.
  auto* home = static_cast<KeyPage*>(stack.bottom());
  EXPECT_TRUE(home->button.is_focus()) << "the bottom page's first control";

  auto own = std::make_unique<FieldPage>();
  FieldPage* ticket = own.get();
  stack.push(std::move(own));
  settle();
  EXPECT_TRUE(ticket->field.is_focus()) << "the page's own choice stands";

  stack.pop();
  settle();
  EXPECT_TRUE(home->button.is_focus());

  // A new bottom page (signed in, signed out) takes the keyboard as well.
  stack.setBottom(page("sign-in"));
  settle();
  EXPECT_TRUE(static_cast<KeyPage*>(stack.bottom())->button.is_focus());
}

TEST_F(PageStackTest, TheMouseBackButtonActsAsEscape) {
  PageStack stack;
  stack.setBottom(page("home"));
  test::Shown shown(stack, 420, 700);
  stack.push(page("settings"));
  settle();
  // Mouse button 8 is pressed at (50, 50) inside the top page; it should pop the page as Escape
  // would.
  test::sendPointer(*stack.top(), GDK_BUTTON_PRESS, 50, 50, 8);
  settle();
  EXPECT_EQ(stack.depth(), 0);
}

TEST_F(PageStackTest, APageClosingItselfFromItsOwnButtonIsFreedAfterItsHandler) {
  PageStack stack;
  stack.setBottom(page("home"));
  test::Shown shown(stack, 420, 700);
  auto settings = page("settings");
  // The handler pops the very page that owns the clicked button, so the page is removed from
  // within its own signal emission.
  settings->button.signal_clicked().connect([&] { stack.pop(); });
  // The pointer is taken before `settings` is moved into the stack.
  Gtk::Button* back = &settings->button;
  stack.push(std::move(settings));
  settle();
  back->clicked();
  settle();
  EXPECT_EQ(stack.depth(), 0);
}

TEST_F(PageStackTest, ConfirmationIsADialogInsideTheWindow) {
  PageStack stack;
  stack.setBottom(page("home"));
  test::Shown shown(stack, 420, 700);
  // Toplevels are counted before any dialog, so a confirm that opened its own window would show as
  // one more.
  int windows = int(Gtk::Window::list_toplevels().size());
  // The first round answers with the action button and expects true; the second cancels and
  // expects false.
  for (bool choose : {true, false}) {
    std::optional<bool> answer;
    spawn(
        [](PageStack* s, std::optional<bool>* out) -> Task<void> {
          *out = co_await s->confirm("Выйти?", "Подключение прервётся.", "Выйти");
        }(&stack, &answer),
        "confirm");
    settle();
    auto* dialog = dynamic_cast<Dialog*>(stack.topLayer());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(int(Gtk::Window::list_toplevels().size()), windows) << "no second top-level window";
    EXPECT_EQ(dialog->actionButton().get_label(), "Выйти");
    EXPECT_EQ(dialog->cancelButton().get_label(), "Отмена");
    (choose ? dialog->actionButton() : dialog->cancelButton()).clicked();
    // The answer is set only when the coroutine resumes, so the test spins the loop until it is
    // there.
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, choose);
    EXPECT_EQ(stack.layers(), 0);
  }
}

TEST_F(PageStackTest, ClearClosesLayersAndPagesAndTabStaysInTheTopLayer) {
  PageStack stack;
  stack.setBottom(page("home"));
  test::Shown shown(stack, 420, 700);
  ASSERT_TRUE(test::activate(shown.window));
  auto* home = static_cast<KeyPage*>(stack.bottom());
  // The home button is focused now, so the test can check that the focus returns to it after
  // `clear`.
  home->button.grab_focus();

  auto sheet = std::make_unique<Sheet>("Лист");
  Gtk::Button inside("Внутри");
  inside.show();
  sheet->setBody(inside);
  stack.present(std::move(sheet));
  settle();
  EXPECT_TRUE(inside.is_focus());
  // Three Tabs with one focusable control in the sheet: each Tab must keep the focus there rather
  // than let it reach the page below.
  for (int i = 0; i < 3; ++i) {
    test::sendKey(shown.window, GDK_KEY_Tab);
    EXPECT_TRUE(inside.is_focus()) << "Tab left the sheet";
  }
  // No settle between `push` and `clear`: `clear` must take both the page just pushed and the open
  // sheet.
  stack.push(page("settings"));
  stack.clear();
  settle();
  EXPECT_EQ(stack.layers(), 0);
  EXPECT_EQ(stack.depth(), 0);
  EXPECT_TRUE(home->button.is_focus()) << "the focus came back from the sheet";
}

}  // namespace
}  // namespace quorvel
