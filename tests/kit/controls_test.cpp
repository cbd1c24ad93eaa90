// Controls driven the way a person does: typing, pressing, arrow keys; and
// what they tell assistive technology.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "kit/controls/choice_chips.h"
#include "kit/controls/search_field.h"
#include "kit/controls/segmented_control.h"
#include "kit/controls/tab_shell.h"
#include "kit/controls/text_field.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

class ControlsTest : public test::UiTest {};

// The second argument acts as the pause. Quick edits inside it collapse into a single query
// carrying the last text, and with 0 every edit is handed on at once.
TEST_F(ControlsTest, SearchFieldHandsOnTheQueryAfterThePauseOnceAndNeverAfterItIsGone) {
  std::vector<std::string> queries;
  {
    SearchField field("Поиск приложения", 60);
    field.setOnQuery([&](const std::string& q) { queries.push_back(q); });
    EXPECT_EQ(field.get_accessible()->get_name(), "Поиск приложения");
    EXPECT_EQ(field.get_placeholder_text(), "Поиск приложения");
    field.set_text("t");
    field.set_text("te");
    field.set_text("tel");
    EXPECT_TRUE(queries.empty());
    ASSERT_TRUE(spinUntil([&] { return !queries.empty(); }, 5000));
    EXPECT_EQ(queries, std::vector<std::string>{"tel"});

    // Enter does not wait.
    field.set_text("tele");
    // Activating hands on the current text at once, so nothing is left pending.
    field.activate();
    EXPECT_EQ(queries.back(), "tele");
    EXPECT_FALSE(field.pending());

    field.set_text("telegram");
    // A new edit starts a pause again, and this field is destroyed at the end of the block while
    // it waits.
    EXPECT_TRUE(field.pending());
  }
  // The field went with a query pending: nothing arrives.
  test::spinFor(200);
  // The pending query from the destroyed field must not fire, so the last query is still the one
  // from Enter.
  EXPECT_EQ(queries.back(), "tele");

  SearchField instant("Поиск", 0);
  std::vector<std::string> each;
  instant.setOnQuery([&](const std::string& q) { each.push_back(q); });
  instant.set_text("a");
  instant.set_text("ab");
  EXPECT_EQ(each, (std::vector<std::string>{"a", "ab"}));
}

TEST_F(ControlsTest, ChoiceGroupsChooseByPressAndArrowsAndAreRadioButtons) {
  ChoiceChips chips({"Все", "Открытые", "Закрытые"}, 0);
  SegmentedControl segments({"День", "Неделя", "Месяц"}, 1);
  // Filter chips tell the chosen option again (the list loads again);
  // segments do not.
  struct Case {
    ChoiceGroup* group;
    bool toldAgain;
  };
  // Both kinds of group run the same checks. Only a second press of the chosen option differs
  // between them.
  for (auto [group, again] : {Case{&chips, true}, Case{&segments, false}}) {
    test::Shown shown(*group, 420, 80);
    // The window must be active for the arrow keys sent below to reach the focused option.
    ASSERT_TRUE(test::activate(shown.window));
    std::vector<int> chosen;
    group->setOnChoose([&](int i) { chosen.push_back(i); });
    int start = group->selected();
    for (int i = 0; i < group->count(); ++i) {
      EXPECT_EQ(atk_object_get_role(group->option(i).get_accessible()->gobj()), ATK_ROLE_RADIO_BUTTON);
      EXPECT_EQ(group->option(i).get_active(), i == start);
      // Tab lands on the chosen option only.
      EXPECT_EQ(group->option(i).get_can_focus(), i == start);
    }
    group->option(2).clicked();
    EXPECT_EQ(group->selected(), 2);
    EXPECT_EQ(chosen, std::vector<int>{2});
    // Pressing the chosen option again keeps it chosen.
    group->option(2).clicked();
    EXPECT_TRUE(group->option(2).get_active());
    EXPECT_EQ(chosen, (again ? std::vector<int>{2, 2} : std::vector<int>{2}));
    // The expected list is reset to {2}, so the arrow checks below do not depend on how the group
    // handled the repeated press.
    chosen = {2};

    group->option(2).grab_focus();
    test::sendKey(shown.window, GDK_KEY_Left);
    EXPECT_EQ(group->selected(), 1);
    EXPECT_TRUE(group->option(1).is_focus());
    test::sendKey(shown.window, GDK_KEY_Left);
    // Left on the first option neither moves nor reports. That is why only two values are added,
    // even for chips, which report a repeated press.
    test::sendKey(shown.window, GDK_KEY_Left);  // past the first: stays
    EXPECT_EQ(group->selected(), 0);
    EXPECT_EQ(chosen, (std::vector<int>{2, 1, 0}));

    group->select(1);
    EXPECT_EQ(chosen.size(), 3u) << "select() is quiet";
    EXPECT_TRUE(group->option(1).get_active());
    shown.window.remove();
  }
}

TEST_F(ControlsTest, TabShellBuildsATabWhenShownAndDestroysItWhenLeft) {
  int built[2] = {0, 0}, destroyed[2] = {0, 0};
  // Each label counts its own destruction through the pointer it is given, so the test sees when
  // the shell drops a tab.
  struct Tracked : Gtk::Label {
    Tracked(const char* text, int* gone) : Gtk::Label(text), gone(gone) {}
    ~Tracked() override { ++*gone; }
    int* gone;
  };
  TabShell tabs;
  for (int i = 0; i < 2; ++i)
    tabs.addTab(i == 0 ? "Статистика" : "Пользователи", [&, i]() -> std::unique_ptr<Gtk::Widget> {
      ++built[i];
      return std::make_unique<Tracked>(i == 0 ? "один" : "два", &destroyed[i]);
    });
  test::Shown shown(tabs, 420, 300);
  EXPECT_EQ(tabs.current(), 0);
  EXPECT_EQ(built[0], 1);
  EXPECT_EQ(built[1], 0) << "a tab nobody opened is not built";
  EXPECT_EQ(atk_object_get_role(tabs.tabButton(0).get_accessible()->gobj()), ATK_ROLE_PAGE_TAB);

  // Switching tabs destroys the tab that was left and builds the new one only now.
  tabs.tabButton(1).clicked();
  EXPECT_EQ(tabs.current(), 1);
  EXPECT_EQ(destroyed[0], 1) << "the tab left behind is gone";
  EXPECT_EQ(built[1], 1);
  EXPECT_TRUE(tabs.tabButton(1).get_active());
  EXPECT_FALSE(tabs.tabButton(0).get_active());

  ASSERT_TRUE(test::activate(shown.window));
  tabs.tabButton(1).grab_focus();
  // Going back by arrow key builds the first tab a second time and destroys the second, so the
  // shell never keeps a tab it has left.
  test::sendKey(shown.window, GDK_KEY_Left);
  EXPECT_EQ(tabs.current(), 0);
  EXPECT_EQ(built[0], 2);
  EXPECT_EQ(destroyed[1], 1);
}

TEST_F(ControlsTest, TextFieldNamesItsEntryAndShowsAProblem) {
  TextField field("Тема обращения", "Коротко о проблеме");
  test::Shown shown(field, 420, 120);
  EXPECT_EQ(field.entry().get_accessible()->get_name(), "Тема обращения");
  EXPECT_EQ(field.entry().get_placeholder_text(), "Коротко о проблеме");
  EXPECT_FALSE(field.problem());
  field.setProblem("Введите тему");
  EXPECT_EQ(field.problem(), "Введите тему");
  EXPECT_TRUE(field.entry().get_style_context()->has_class("qv-field-problem"));
  // Clearing the problem with nullopt removes both the message and the style class that marks the
  // entry.
  field.setProblem(std::nullopt);
  EXPECT_FALSE(field.problem());
  EXPECT_FALSE(field.entry().get_style_context()->has_class("qv-field-problem"));
}

}  // namespace
}  // namespace quorvel
