// Sheets and dialogs inside the window, and the message bar: how they close,
// where the focus goes, what they tell assistive technology.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "kit/overlay/dialog.h"
#include "kit/overlay/message_bar.h"
#include "kit/overlay/sheet.h"
#include "runtime/async.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

// A window with a button below and room for a layer above it.
class Layered {
 public:
  // below is made focusable so the tests can put focus on it before a layer opens and check that
  // focus returns to it.
  Layered() {
    below.set_name("below");
    below.set_can_focus(true);
    base.add(below);
  }
  // The closed callback is added before the layer is shown, so every close is counted. takeFocus
  // runs only after the layer has been shown and the loop has settled.
  void show(Modal& layer) {
    layer.addOnClosed([this] { ++closes; });
    base.add_overlay(layer);
    layer.show();
    settle();
    layer.takeFocus();
    settle();
  }
  Gtk::Overlay base;
  Gtk::Button below{"Под слоем"};
  // Each case expects exactly 0 or 1 here, so a layer closing twice would fail the case.
  int closes = 0;
};

class OverlayTest : public test::UiTest {};

TEST_F(OverlayTest, SheetClosesByEscapeAndByTheScrimButNotByItsPanel) {
  struct Case {
    const char* how;
    std::function<void(Sheet&, Gtk::Window&)> act;
    bool closes;
  } cases[] = {
      {"Escape", [](Sheet&, Gtk::Window& w) { test::sendKey(w, GDK_KEY_Escape); }, true},
      {"scrim click", [](Sheet& s, Gtk::Window&) { test::click(s, s.get_allocated_width() / 2.0, 20); }, true},
      {"panel click",
       [](Sheet& s, Gtk::Window&) {
         // A click 40 pixels in from the panel's left edge and 20 above its bottom, so it lands on
         // the panel itself.
         Gtk::Allocation a = s.panel().get_allocation();
         test::click(s, a.get_x() + 40, a.get_y() + a.get_height() - 20);
       },
       false},
  };
  // A new window and sheet for each case, so close counts and state don't carry over between
  // cases.
  for (const auto& c : cases) {
    Layered world;
    Sheet sheet("Выбор сервера");
    Gtk::Label body("Содержимое");
    sheet.setBody(body);
    test::Shown shown(world.base, 420, 700);
    world.below.grab_focus();
    world.show(sheet);
    c.act(sheet, shown.window);
    settle();
    EXPECT_EQ(world.closes, c.closes ? 1 : 0) << c.how;
    EXPECT_EQ(sheet.isClosed(), c.closes) << c.how;
  }
}

TEST_F(OverlayTest, SheetSitsAtTheBottomWithinEightyFivePercentAndNamesItself) {
  Layered world;
  Sheet sheet("Выбор сервера");
  Gtk::Box tall(Gtk::ORIENTATION_VERTICAL);
  tall.set_size_request(-1, 2000);
  sheet.setBody(tall);
  test::Shown shown(world.base, 420, 700);
  world.show(sheet);
  Gtk::Allocation a = sheet.panel().get_allocation();
  Gtk::Allocation layer = sheet.get_allocation();
  // The panel keeps a 10-pixel margin from the layer's left, right and bottom edges.
  EXPECT_EQ(a.get_x() - layer.get_x(), 10);
  EXPECT_EQ(layer.get_x() + layer.get_width() - (a.get_x() + a.get_width()), 10);
  EXPECT_EQ(layer.get_y() + layer.get_height() - (a.get_y() + a.get_height()), 10);
  // 85% of the 700-pixel window is 595; the extra 1 allows for rounding.
  EXPECT_LE(a.get_height(), int(0.85 * 700) + 1);
  // The 2000-pixel body must make the panel tall rather than leave it small.
  EXPECT_GT(a.get_height(), 300);
  EXPECT_EQ(sheet.get_accessible()->get_name(), "Выбор сервера");
  EXPECT_EQ(atk_object_get_role(sheet.get_accessible()->gobj()), ATK_ROLE_DIALOG);
}

TEST_F(OverlayTest, FocusMovesIntoTheLayerStaysThereAndComesBackOnClose) {
  Layered world;
  Sheet sheet("Лист");
  Gtk::Box buttons(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button first("Первая"), second("Вторая");
  buttons.pack_start(first);
  buttons.pack_start(second);
  buttons.show_all();
  sheet.setBody(buttons);
  test::Shown shown(world.base, 420, 700);
  // The window is activated first so that is_focus reflects real keyboard focus.
  ASSERT_TRUE(test::activate(shown.window));
  world.below.grab_focus();
  ASSERT_TRUE(world.below.is_focus());
  world.show(sheet);
  // Opening the layer moves focus to the first focusable widget in its body.
  EXPECT_TRUE(first.is_focus());
  // Tab walks the layer and wraps inside it.
  test::sendKey(shown.window, GDK_KEY_Tab);
  EXPECT_TRUE(second.is_focus());
  test::sendKey(shown.window, GDK_KEY_Tab);
  EXPECT_TRUE(first.is_focus());
  test::sendKey(shown.window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(second.is_focus());
  sheet.close();
  settle();
  // Closing the layer returns focus to the widget that had it before the layer opened.
  EXPECT_TRUE(world.below.is_focus());
}

TEST_F(OverlayTest, DialogAnswersTrueOnlyForItsAction) {
  struct Case {
    const char* how;
    std::function<void(Dialog&, Gtk::Window&)> act;
    bool answer;
  } cases[] = {
      {"action", [](Dialog& d, Gtk::Window&) { d.actionButton().clicked(); }, true},
      {"Отмена", [](Dialog& d, Gtk::Window&) { d.cancelButton().clicked(); }, false},
      {"Escape", [](Dialog&, Gtk::Window& w) { test::sendKey(w, GDK_KEY_Escape); }, false},
      {"scrim", [](Dialog& d, Gtk::Window&) { test::click(d, 5, 5); }, false},
  };
  for (const auto& c : cases) {
    Layered world;
    Dialog dialog("Удалить сотрудника?", "Учётка и её устройства будут удалены.", "Удалить");
    test::Shown shown(world.base, 420, 700);
    // Counted after the test window exists, so an equal count afterwards means the dialog made no
    // window of its own.
    int windowsBefore = int(Gtk::Window::list_toplevels().size());
    world.show(dialog);
    // Inside the frame: no window of its own.
    EXPECT_EQ(int(Gtk::Window::list_toplevels().size()), windowsBefore) << c.how;
    // The cancel button, not the action, gets the initial focus.
    EXPECT_TRUE(dialog.cancelButton().is_focus()) << c.how;
    std::optional<bool> answer;
    // The OneShot and the output pointer are passed as arguments, so the frame holds copies rather
    // than references to loop locals.
    spawn(
        [](OneShot<bool> a, std::optional<bool>* out) -> Task<void> { *out = co_await a; }(dialog.answer(), &answer),
        "dialog answer");
    c.act(dialog, shown.window);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, 5000)) << c.how;
    EXPECT_EQ(*answer, c.answer) << c.how;
    // Every way of answering closes the dialog exactly once.
    EXPECT_EQ(world.closes, 1) << c.how;
  }
}

TEST_F(OverlayTest, MessageBarShowsForItsTimeAndANewMessageReplacesTheOld) {
  MessageBar bar;
  test::Shown shown(bar, 400, 100);
  EXPECT_FALSE(bar.shown());
  // The default display time is 4000 ms.
  EXPECT_EQ(MessageBar::kDefaultMs, 4000u);
  bar.show("Скопировано");
  EXPECT_TRUE(bar.shown());
  EXPECT_EQ(bar.text(), "Скопировано");
  EXPECT_EQ(bar.get_accessible()->get_name(), "Скопировано");
  EXPECT_EQ(atk_object_get_role(bar.get_accessible()->gobj()), ATK_ROLE_NOTIFICATION);
  // A second show replaces the text and the display time while the bar is still up.
  bar.show("Не получилось", 50);
  EXPECT_EQ(bar.text(), "Не получилось");
  ASSERT_TRUE(spinUntil([&] { return !bar.shown(); }, 5000));
  bar.show("Снова");
  // dismiss hides the bar at once, without waiting for its timer.
  bar.dismiss();
  EXPECT_FALSE(bar.shown());
}

}  // namespace
}  // namespace quorvel
