// The list that makes rows only for what is on screen: a screenful of rows
// for 10 000 items, rows made and dropped as it scrolls, one row touched per
// changed item, rows of their own heights, and the keyboard through every
// row and the controls of a row.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include "kit/layout/virtual_list.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::settle;

constexpr int kRow = 40;
constexpr int kView = 400;  // ten rows fit

class VirtualListTest : public test::UiTest {
 protected:
  void open(std::size_t count) {
    list = std::make_unique<VirtualList>(
        kRow, 0,
        [this](std::size_t i) {
          ++made;
          auto b = std::make_unique<Gtk::Button>(label(i));
          b->set_name(label(i));
          b->set_size_request(-1, kRow);
          return b;
        },
        [this](std::size_t i, Gtk::Widget& row) {
          ++updated;
          static_cast<Gtk::Button&>(row).set_label(label(i));
        });
    list->setCount(count);
    scroller = std::make_unique<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->add(*list);
    shown = std::make_unique<test::Shown>(*scroller, 300, kView);
    settle();
  }
  std::string label(std::size_t i) { return (i == changed ? "изменён " : "строка ") + std::to_string(i); }
  Gtk::Button* row(std::size_t i) { return static_cast<Gtk::Button*>(list->rowAt(i)); }
  std::size_t focused() { return list->focusedRow().value_or(std::size_t(-1)); }

  std::unique_ptr<VirtualList> list;
  std::unique_ptr<Gtk::ScrolledWindow> scroller;
  std::unique_ptr<test::Shown> shown;
  int made = 0, updated = 0;
  std::size_t changed = std::size_t(-1);
};

TEST_F(VirtualListTest, TenThousandItemsMakeAScreenfulOfRows) {
  open(10000);
  // Ten rows show; a few more wait above and below.
  EXPECT_EQ(list->visibleRange(), std::make_pair(std::size_t(0), std::size_t(10)));
  EXPECT_GE(list->rows().size(), 10u);
  EXPECT_LE(list->rows().size(), 16u);
  EXPECT_LE(made, 16);
  EXPECT_EQ(list->get_allocated_height(), 10000 * kRow) << "the height of all rows is reserved";
  ASSERT_NE(row(0), nullptr);
  EXPECT_EQ(row(0)->get_accessible()->get_name(), "строка 0");
  EXPECT_EQ(atk_object_get_role(list->get_accessible()->gobj()), ATK_ROLE_LIST);

  // Far down: the rows there are made, the first ones are gone (but for
  // one that holds the focus).
  scroller->get_vadjustment()->set_value(5000.0 * kRow);
  settle();
  auto [first, last] = list->visibleRange();
  EXPECT_EQ(first, 5000u);
  EXPECT_EQ(last, 5010u);
  EXPECT_EQ(row(1), nullptr);
  ASSERT_NE(row(5004), nullptr);
  EXPECT_EQ(row(5004)->get_label(), "строка 5004");
  EXPECT_LE(list->rows().size(), 18u);
  EXPECT_LE(made, 34);
}

TEST_F(VirtualListTest, AChangedItemTouchesOnlyItsRow) {
  open(10000);
  const int madeBefore = made;
  changed = 3;
  list->refresh(3);
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(row(3)->get_label(), "изменён 3");
  EXPECT_EQ(row(2)->get_label(), "строка 2");
  list->refresh(7000);  // not on screen: nothing to do
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(made, madeBefore) << "no row is made again";
}

TEST_F(VirtualListTest, KeyboardMovesThroughEveryRow) {
  open(10000);
  ASSERT_TRUE(test::activate(shown->window));
  shown->window.unset_focus();
  test::sendKey(shown->window, GDK_KEY_Tab);
  EXPECT_EQ(focused(), 0u);
  EXPECT_TRUE(row(0)->is_focus());

  struct Step {
    guint key;
    std::size_t expected;
  } steps[] = {
      {GDK_KEY_Down, 1}, {GDK_KEY_Down, 2},       {GDK_KEY_Up, 1},     {GDK_KEY_End, 9999},
      {GDK_KEY_Up, 9998}, {GDK_KEY_Home, 0},      {GDK_KEY_Page_Down, 9}, {GDK_KEY_Page_Up, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(gdk_keyval_name(s.key));
    test::sendKey(shown->window, s.key);
    settle();
    EXPECT_EQ(focused(), s.expected);
    ASSERT_NE(row(s.expected), nullptr);
    EXPECT_TRUE(row(s.expected)->is_focus());
    // The focused row is on screen.
    auto [first, last] = list->visibleRange();
    EXPECT_GE(s.expected, first);
    EXPECT_LT(s.expected, last);
  }
  EXPECT_LE(list->rows().size(), 20u);

  // Enter presses the focused row, as on any button.
  int pressed = 0;
  row(0)->signal_clicked().connect([&] { ++pressed; });
  test::sendKey(shown->window, GDK_KEY_Return);
  EXPECT_TRUE(test::spinUntil([&] { return pressed == 1; }, 3000));
}

TEST_F(VirtualListTest, ANewCountMakesRowsAgain) {
  open(10000);
  list->setCount(3);
  settle();
  EXPECT_EQ(list->rows().size(), 3u);
  int minimum = 0, natural = 0;
  list->get_preferred_height(minimum, natural);
  EXPECT_EQ(natural, 3 * kRow);
  list->setCount(0);
  settle();
  EXPECT_TRUE(list->rows().empty());
}

TEST_F(VirtualListTest, RowsKeepTheirOwnHeightsAndTheKeyboardGoesThroughTheirControls) {
  // Rows of 40, 60 and 80 pixels in turn, each with two buttons side by side
  // in a box that is no control itself.
  auto heightOf = [](std::size_t i) { return 40 + int(i % 3) * 20; };
  list = std::make_unique<VirtualList>(
      20, 0,
      [&](std::size_t i) {
        auto row = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
        for (const char* side : {"левая", "правая"}) {
          auto* b = Gtk::manage(new Gtk::Button(std::string(side) + " " + std::to_string(i)));
          b->set_size_request(-1, heightOf(i));
          b->show();
          row->pack_start(*b, true, true);
        }
        return row;
      },
      nullptr);
  list->setCount(1000);
  scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list);
  shown = std::make_unique<test::Shown>(*scroller, 300, kView);
  settle();
  int y = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(list->rowAt(i), nullptr);
    EXPECT_EQ(list->rowAt(i)->get_allocation().get_y() - list->get_allocation().get_y(), y);
    EXPECT_EQ(list->rowAt(i)->get_allocated_height(), heightOf(i));
    y += heightOf(i);
  }

  auto focusedLabel = [&] {
    auto* b = dynamic_cast<Gtk::Button*>(shown->window.get_focus());
    return b ? std::string(b->get_label()) : std::string("<none>");
  };
  ASSERT_TRUE(test::activate(shown->window));
  shown->window.unset_focus();
  test::sendKey(shown->window, GDK_KEY_Tab);
  EXPECT_EQ(focusedLabel(), "левая 0");
  test::sendKey(shown->window, GDK_KEY_Tab);
  EXPECT_EQ(focusedLabel(), "правая 0") << "Tab goes through the row's controls";
  test::sendKey(shown->window, GDK_KEY_Down);
  settle();
  EXPECT_EQ(list->focusedRow(), std::optional<std::size_t>(1));
  test::sendKey(shown->window, GDK_KEY_End);
  settle();
  EXPECT_EQ(focusedLabel(), "левая 999");
  auto [first, last] = list->visibleRange();
  EXPECT_GE(999u, first);
  EXPECT_EQ(last, 1000u) << "the last row is in view";
}

}  // namespace
}  // namespace quorvel
