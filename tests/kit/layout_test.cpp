// Layout pieces: the page frame, rows and their groups, notices.
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "kit/layout/capped_width.h"
#include "kit/layout/list_row.h"
#include "kit/layout/notice_card.h"
#include "kit/layout/page_scaffold.h"
#include "runtime/async.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

// A named fixture over the UI harness, so these tests share its setup under their own suite name.
class LayoutTest : public test::UiTest {};

TEST_F(LayoutTest, ScaffoldHasANamedBackArrowATitleAndAPullToRefresh) {
  int backs = 0;
  PageScaffold page("Настройки", [&] { ++backs; });
  Gtk::Label content("Содержимое");
  page.column().pack_start(content, false, false);
  test::Shown shown(page, 420, 700);
  // The back arrow is found by its widget name; the cast yields null if the widget is missing or
  // is not a Gtk::Button.
  auto* back = dynamic_cast<Gtk::Button*>(test::findNamed(page, "back"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->get_accessible()->get_name(), "Назад");
  back->clicked();
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(page.title(), "Настройки");

  // Without a refresh action pulling does nothing.
  g_signal_emit_by_name(page.scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  EXPECT_FALSE(page.refreshing());
  bool release = false;
  // The refresh task keeps sleeping in 5-unit steps until release is set, so refreshing stays true
  // while the test inspects it.
  page.setRefresh([&]() -> Task<void> {
    while (!release) co_await sleep(5);
  });
  // A top overshoot with an action set starts the refresh and shows its spinner.
  g_signal_emit_by_name(page.scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  EXPECT_TRUE(page.refreshing());
  EXPECT_TRUE(page.refreshSpinner().get_visible());
  // A bottom overshoot while the refresh is still pending does not stop the flow checked here; the
  // test then only expects the refresh to end within 5 s after release.
  g_signal_emit_by_name(page.scroller().gobj(), "edge-overshot", GTK_POS_BOTTOM);
  release = true;
  ASSERT_TRUE(spinUntil([&] { return !page.refreshing(); }, 5000));
  EXPECT_FALSE(page.refreshSpinner().get_visible());
}

TEST_F(LayoutTest, RowsActAsAWholeUnlessStillAndTellTheirTitleAndSubtitle) {
  ListRow row("Поддержка", "Напишите нам — ответим здесь");
  int presses = 0;
  row.setOnActivate([&] { ++presses; });
  test::Shown shown(row, 420, 80);
  EXPECT_EQ(row.get_accessible()->get_name(), "Поддержка");
  EXPECT_EQ(row.get_accessible()->get_description(), "Напишите нам — ответим здесь");
  EXPECT_TRUE(row.get_can_focus());
  row.clicked();
  EXPECT_EQ(presses, 1);
  row.activate();  // Enter / Space: the button shows itself pressed, then acts
  // Keyboard activation acts after a short pressed look, so the count is polled for up to 5 s
  // instead of being checked at once.
  ASSERT_TRUE(spinUntil([&] { return presses == 2; }, 5000));

  row.setSubtitle("Поддержка ответила — откройте");
  EXPECT_EQ(row.get_accessible()->get_description(), "Поддержка ответила — откройте");
  // An empty subtitle reads back as empty.
  row.setSubtitle("");
  EXPECT_EQ(row.subtitle(), "");

  // An inactive row ignores both clicks and activation; the 600 ms spin gives any delayed
  // activation time to fire before the count is checked, and the row stops taking focus.
  row.setActive(false);
  row.clicked();
  row.activate();
  test::spinFor(600);
  EXPECT_EQ(presses, 2);
  EXPECT_FALSE(row.get_can_focus());
}

TEST_F(LayoutTest, GroupPutsDividersOnlyBetweenShownRows) {
  RowGroup group;
  ListRow a("Как пользоваться"), b("Сотрудники"), c("Админ-панель");
  group.add(a);
  group.add(b);
  group.add(c);
  test::Shown shown(group, 420, 300);
  // Walks the group's widget tree recursively and counts visible separators only, since hidden
  // rows may leave hidden dividers behind.
  auto dividers = [&] {
    int n = 0;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (GTK_IS_SEPARATOR(w.gobj()) && w.get_visible()) ++n;
      if (auto* box = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : box->get_children()) walk(*child);
    };
    walk(group);
    return n;
  };
  EXPECT_EQ(group.shownRows(), 3);
  EXPECT_EQ(dividers(), 2);
  // Three rows give 2 dividers; hiding b leaves a | c with 1; hiding a too leaves only c with 0.
  group.setRowVisible(b, false);
  EXPECT_EQ(dividers(), 1);
  group.setRowVisible(a, false);
  EXPECT_EQ(dividers(), 0);
  EXPECT_EQ(group.shownRows(), 1);
}

TEST_F(LayoutTest, NoticeToneSetsOutlineAndName) {
  // The default-constructed notice is the error tone: named "error-notice", with Danger at 50 % as
  // its outline.
  NoticeCard error;
  EXPECT_EQ(error.get_name(), "error-notice");
  EXPECT_EQ(error.outline(), palette::danger.withOpacity(0.5));
  NoticeCard attention(NoticeCard::Tone::attention, "В списке — только запущенные программы.");
  EXPECT_EQ(attention.outline(), palette::warning.withOpacity(0.5));
  EXPECT_EQ(attention.text(), "В списке — только запущенные программы.");
  EXPECT_EQ(attention.get_accessible()->get_name(), "В списке — только запущенные программы.");
}

TEST_F(LayoutTest, NoticeActionAppearsPressesAndGoes) {
  NoticeCard notice(NoticeCard::Tone::error, "Подписка не активна — продлите её, чтобы подключиться");
  EXPECT_EQ(notice.action(), nullptr);
  int pressed = 0;
  notice.setAction("Оплатить подписку", [&] { ++pressed; });
  ASSERT_NE(notice.action(), nullptr);
  EXPECT_EQ(notice.action()->get_accessible()->get_name(), "Оплатить подписку");
  notice.action()->clicked();
  EXPECT_EQ(pressed, 1);
  // An empty label with an empty callback removes the action, and action() returns null again.
  notice.setAction("", {});
  EXPECT_EQ(notice.action(), nullptr);
}

// A wide window keeps the column readable: at most the cap, centred; a
// narrow one gives it all its width.
TEST_F(LayoutTest, CappedWidthCentresItsChildUpToTheCap) {
  struct Case {
    int window, x, width;
  } cases[] = {{1200, 280, 640}, {640, 0, 640}, {480, 0, 480}};
  for (const Case& c : cases) {
    // The widget and label are built anew for each case, since each Shown shows them at a
    // different window width.
    CappedWidth capped(640);
    Gtk::Label text("Сервер · автовыбор");
    text.set_line_wrap(true);
    capped.add(text);
    test::Shown shown(capped, c.window, 300);
    EXPECT_EQ(text.get_allocated_width(), c.width) << c.window;
    GdkRectangle at = test::boundsIn(text, capped);
    EXPECT_EQ(at.x, c.x) << c.window;
  }
}

}  // namespace
}  // namespace quorvel
