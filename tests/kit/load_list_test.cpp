// A loading list: spinner, failure with retry, empty state, rows; reloads
// that keep the rows; requests that end with the list; and a list that
// makes rows only for what is on screen.
#include "kit/data/load_list.h"

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <deque>

#include "runtime/async.h"
#include "runtime/one_shot.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

// A loader whose answers the test hands out one at a time.
class ScriptedLoader {
 public:
  struct Answer {
    std::vector<std::string> items;
    std::string failure;  // non-empty: the load fails with this text
  };
  // Hands the given answer to the oldest load still waiting. Call it only while pending() is true,
  // because it takes the front of the queue without checking. A load that the list has already
  // dropped still holds its place in the queue, so its answer goes nowhere and the next call
  // reaches the next load.
  void answer(Answer a) {
    auto next = std::move(waiting.front());
    waiting.pop_front();
    next.set(std::move(a));
  }
  // Counts every start of the loader's body, including loads the list later drops or replaces.
  int calls = 0;
  bool pending() const { return !waiting.empty(); }

  // The lambda captures this, so the ScriptedLoader must outlive every list that uses it. Each
  // call records one slot, suspends on it, then either throws an Exception carrying the failure
  // text or returns the items.
  LoadList<std::string>::Loader loader() {
    return [this]() -> Task<std::vector<std::string>> {
      ++calls;
      OneShot<Answer> slot;
      waiting.push_back(slot);
      Answer a = co_await slot;
      if (!a.failure.empty()) throw Exception(a.failure);
      co_return a.items;
    };
  }

 private:
  // Loads waiting for answers, oldest first, in the order the list called the loader.
  std::deque<OneShot<Answer>> waiting;
};

// Packs one Label per item, in item order, into the list's row box. shownRows depends on every
// child being such a Label.
LoadList<std::string>::Filler labels() {
  return [](Gtk::Box& rows, const std::vector<std::string>& items) {
    for (const auto& item : items) rows.pack_start(*Gtk::manage(new Gtk::Label(item)), false, false);
  };
}

// Reads the row texts back in order from the list's content box. The static_cast is only valid for
// lists filled by labels().
std::vector<std::string> shownRows(LoadListView& list) {
  std::vector<std::string> out;
  for (Gtk::Widget* w : list.content().get_children()) out.push_back(static_cast<Gtk::Label*>(w)->get_text());
  return out;
}

class LoadListTest : public test::UiTest {};

TEST_F(LoadListTest, FirstLoadShowsTheSpinnerThenTheRows) {
  ScriptedLoader script;
  LoadList<std::string> list(script.loader(), labels());
  test::Shown shown(list, 300, 300);
  // The phase and the visible stack child are checked right after load() and one settle, before
  // any answer has arrived.
  list.load();
  settle();
  EXPECT_EQ(list.phase(), LoadListView::Phase::loading);
  EXPECT_EQ(list.get_visible_child_name(), "loading");
  // Waits until the loader has actually been called, so answer() has a slot to fill.
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{"a", "b"}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));
  EXPECT_EQ(shownRows(list), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LoadListTest, AFailedFirstLoadOffersRetryWhichLoadsAgain) {
  ScriptedLoader script;
  LoadList<std::string> list(script.loader(), labels());
  test::Shown shown(list, 300, 300);
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  // With no fixed sentence set, the loader's failure text becomes errorText unchanged.
  script.answer({{}, "Сервер не отвечает"});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::error; }));
  EXPECT_EQ(list.errorText(), "Сервер не отвечает");
  // The retry button is found by its widget name, not by its label.
  auto* retry = dynamic_cast<Gtk::Button*>(test::findNamed(list, "retry"));
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->get_label(), "Повторить");
  EXPECT_TRUE(retry->get_visible());

  // Clicking retry moves the list back to loading at once, with no loop turn in between.
  retry->clicked();
  EXPECT_EQ(list.phase(), LoadListView::Phase::loading);
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{"x"}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));
  // Two loader calls: the failed first load and the one started by retry.
  EXPECT_EQ(script.calls, 2);
}

// A page's own error view stands in for the sentence and "Повторить": made
// for each failure with its sentence, and its retry loads again.
TEST_F(LoadListTest, APagesOwnErrorViewShowsEachFailureAndRetries) {
  ScriptedLoader script;
  LoadList<std::string> list(script.loader(), labels());
  // Holds the again callback from the most recent error view, so each round retries through the
  // page's own view.
  std::function<void()> retry;
  int made = 0;
  // The factory runs once per failure and receives the sentence to show. The widget it returns is
  // shown in place of the list's built-in error sentence and retry button.
  list.setErrorView([&](const std::string& sentence, std::function<void()> again) {
    ++made;
    retry = std::move(again);
    auto view = std::make_unique<Gtk::Label>(sentence);
    view->set_name("own-error");
    return view;
  });
  test::Shown shown(list, 300, 300);
  list.load();
  // Two failures in a row, each followed by a retry through the custom view, so the factory must
  // run again for the second failure.
  for (const char* failure : {"Сервер не отвечает", "Нет сети"}) {
    ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
    script.answer({{}, failure});
    ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::error; }));
    // The last failure's view replaces the one before.
    auto* own = dynamic_cast<Gtk::Label*>(test::findNamed(list, "own-error"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->get_text(), failure);
    EXPECT_TRUE(own->get_mapped());
    // While the page's own view is shown, the built-in retry button and the "load-error" widget
    // stay unmapped.
    EXPECT_FALSE(test::findNamed(list, "retry")->get_mapped());
    EXPECT_FALSE(test::findNamed(list, "load-error")->get_mapped());
    retry();
    EXPECT_EQ(list.phase(), LoadListView::Phase::loading);
  }
  // One custom view per failure, so two views in total.
  EXPECT_EQ(made, 2);
  // The third load, started by the second retry, succeeds and leaves the error phase.
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{"x"}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));
}

// A page that waits on a load (a sent message's spinner) goes on only once
// the answer is shown; a load the view starts meanwhile does not cut it off.
TEST_F(LoadListTest, AWaitedReloadEndsOnceItsAnswerIsShown) {
  ScriptedLoader script;
  LoadList<std::string> list(script.loader(), labels());
  test::Shown shown(list, 300, 300);
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{"a"}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));

  bool ended = false;
  std::vector<std::string> rowsAtEnd;
  // The waiter resumes only when reloadNow's task completes, and it records the rows on screen at
  // that moment.
  auto waiter = [&]() -> Task<void> {
    co_await list.reloadNow();
    ended = true;
    rowsAtEnd = shownRows(list);
  };
  spawn(waiter());
  // Two calls means the reload started by reloadNow is now waiting for its answer.
  ASSERT_TRUE(spinUntil([&] { return script.calls == 2; }));
  // Starts a third load while the waited reload is still pending.
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.calls == 3; }));
  settle();
  // Even after the loop settles, the third load's start has not ended the waiter.
  EXPECT_FALSE(ended);
  // This answer goes to the oldest waiting slot, the one reloadNow started. The waiter ends with
  // these two rows already shown.
  script.answer({{"a", "b"}, ""});
  ASSERT_TRUE(spinUntil([&] { return ended; }));
  EXPECT_EQ(rowsAtEnd, (std::vector<std::string>{"a", "b"}));
  // The later load's answer is still applied afterwards and replaces the rows again.
  script.answer({{"a", "b", "c"}, ""});
  ASSERT_TRUE(spinUntil([&] { return shownRows(list).size() == 3; }));
}

TEST_F(LoadListTest, ReloadKeepsTheRowsWithoutSpinnerAndALaterFailureKeepsTheList) {
  ScriptedLoader script;
  LoadList<std::string> list(script.loader(), labels());
  std::vector<std::string> told;
  // Collects the failure texts of reloads, meaning loads made while rows are already shown.
  list.setOnReloadFailed([&](const std::string& s) { told.push_back(s); });
  test::Shown shown(list, 300, 300);
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{"a"}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));

  // A reload while rows are shown keeps the old rows and the rows phase until its answer arrives.
  list.load();
  settle();
  EXPECT_EQ(list.phase(), LoadListView::Phase::rows) << "a reload shows no spinner";
  EXPECT_EQ(shownRows(list), std::vector<std::string>{"a"});
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{"a", "b"}, ""});
  ASSERT_TRUE(spinUntil([&] { return shownRows(list).size() == 2; }));

  // A reload that fails reports its text once through the callback and leaves the phase and rows
  // unchanged.
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{}, "Нет соединения"});
  ASSERT_TRUE(spinUntil([&] { return !told.empty(); }));
  EXPECT_EQ(told, std::vector<std::string>{"Нет соединения"});
  EXPECT_EQ(list.phase(), LoadListView::Phase::rows);
  EXPECT_EQ(shownRows(list), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LoadListTest, ResetAndAReloadAfterAChangeLeaveNothingOld) {
  ScriptedLoader script;
  LoadList<std::string> list(script.loader(), labels());
  std::vector<std::string> told;
  list.setOnReloadFailed([&](const std::string& s) { told.push_back(s); });
  test::Shown shown(list, 300, 300);
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{"a"}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));

  // Another filter: the old rows go at once and the spinner shows.
  list.reset();
  // Checked straight after reset(), with no settle, so the clearing happens synchronously.
  EXPECT_EQ(list.phase(), LoadListView::Phase::loading);
  EXPECT_TRUE(shownRows(list).empty());
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{"b"}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));

  // After a change the rows stay while the reload runs; its failure shows
  // the error in their place, since they no longer tell the truth.
  list.reloadAfterChange();
  settle();
  EXPECT_EQ(shownRows(list), std::vector<std::string>{"b"});
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  script.answer({{}, "Нет соединения"});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::error; }));
  EXPECT_EQ(list.errorText(), "Нет соединения");
  // After the failure the list no longer counts as loaded.
  EXPECT_FALSE(list.isLoaded());
  EXPECT_TRUE(told.empty()) << "the error view says it, not the message bar";
}

TEST_F(LoadListTest, NothingLoadedShowsTheEmptyStateAndAFixedSentenceReplacesTheFailure) {
  ScriptedLoader script;
  LoadList<std::string> list(script.loader(), labels());
  // Sets the empty state's texts before any load. The title is read back once the empty phase
  // shows.
  list.emptyState().set("Обращений пока нет", "Напишите нам");
  test::Shown shown(list, 300, 300);
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  // Empty items with an empty failure text mean success with nothing to show, which is the empty
  // phase rather than an error.
  script.answer({{}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::empty; }));
  EXPECT_EQ(list.emptyState().title(), "Обращений пока нет");

  ScriptedLoader other;
  LoadList<std::string> fixed(other.loader(), labels());
  // With a fixed sentence set, any failure shows that sentence instead of the loader's own text,
  // which is never displayed.
  fixed.setErrorSentence("Не удалось получить список приложений");
  // Turns the retry button off, so it stays hidden in the error phase.
  fixed.setRetry(false);
  test::Shown shown2(fixed, 300, 300);
  fixed.load();
  ASSERT_TRUE(spinUntil([&] { return other.pending(); }));
  other.answer({{}, "ps: not found"});
  ASSERT_TRUE(spinUntil([&] { return fixed.phase() == LoadListView::Phase::error; }));
  EXPECT_EQ(fixed.errorText(), "Не удалось получить список приложений");
  EXPECT_FALSE(test::findNamed(fixed, "retry")->get_visible());
}

TEST_F(LoadListTest, DestroyingTheListDropsItsLoadWithoutResumingIt) {
  // The loader's state lives in the test, not in the lambda: the frame may
  // only reach what outlives the list.
  struct Seen {
    int started = 0, destroyed = 0, resumed = 0;
  };
  // A local in the coroutine frame, so its destructor counts the frame being destroyed.
  struct Marker {
    Seen* seen;
    ~Marker() { ++seen->destroyed; }
  };
  Seen seen;
  // Captured by value in the loader lambda and passed into each task, so the test can set it after
  // the list is gone.
  OneShot<int> answer;
  auto list = std::make_unique<LoadList<std::string>>(
      [s = &seen, answer]() {
        return [](Seen* seen, OneShot<int> answer) -> Task<std::vector<std::string>> {
          ++seen->started;
          Marker marker{seen};
          // A cancellation delivered into the frame would be swallowed here and still reach
          // ++resumed. resumed staying at 0 therefore means the frame never ran again.
          try {
            co_await answer;
          } catch (...) {
          }
          ++seen->resumed;
          co_return std::vector<std::string>{"late"};
        }(s, answer);
      },
      labels());
  list->load();
  settle();
  ASSERT_EQ(seen.started, 1);
  // This is unique_ptr::reset, which destroys the whole list, not LoadList::reset.
  list.reset();
  EXPECT_EQ(seen.destroyed, 1) << "the load's frame goes with the list";
  // Setting the value after the list is gone must not bring the destroyed frame back.
  answer.set(1);
  settle();
  EXPECT_EQ(seen.resumed, 0);
}

TEST_F(LoadListTest, LoadingAgainDropsTheLoadStillRunning) {
  ScriptedLoader script;
  LoadList<std::string> list(script.loader(), labels());
  test::Shown shown(list, 300, 300);
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.pending(); }));
  // Starts a second load while the first is still waiting.
  list.load();
  ASSERT_TRUE(spinUntil([&] { return script.calls == 2; }));
  // The first answer finds nobody; the second is shown.
  script.answer({{"old"}, ""});
  script.answer({{"new"}, ""});
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));
  // One more settle gives a late "old" answer time to show, if it were going to.
  settle();
  EXPECT_EQ(shownRows(list), std::vector<std::string>{"new"});
}

TEST_F(LoadListTest, TenThousandRowsMakeAScreenfulAndTheKeyboardReachesEveryRow) {
  std::vector<std::string> many;
  for (int i = 0; i < 10000; ++i) many.push_back("строка " + std::to_string(i));
  int made = 0;
  // The loader returns a copy of many without waiting. The factory makes one 40-pixel Button per
  // item and counts how many it has made.
  LoadList<std::string> list([&many]() -> Task<std::vector<std::string>> { co_return many; },
                             [&made](const std::string& item) {
                               ++made;
                               auto row = std::make_unique<Gtk::Button>(item);
                               row->set_size_request(-1, 40);
                               return row;
                             },
                             40, 0);
  Gtk::ScrolledWindow scroller;
  // Vertical scrolling only, so the list's width follows the window.
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller.add(list);
  test::Shown shown(scroller, 300, 400);
  list.load();
  ASSERT_TRUE(spinUntil([&] { return list.phase() == LoadListView::Phase::rows; }));
  settle();
  VirtualList& rows = *list.virtualList();
  // count() reports every item, even though only a screenful of rows exists.
  EXPECT_EQ(rows.count(), 10000u);
  // Ten rows fit; a few wait above and below.
  EXPECT_GE(rows.rows().size(), 10u);
  // At most six rows beyond the ten visible ones (400 / 40 = 10) exist at a time.
  EXPECT_LE(rows.rows().size(), 16u);
  // The factory runs only for rows that were made, not for all 10000 items.
  EXPECT_LE(made, 16);

  // The window must be active for the key events below to be delivered.
  ASSERT_TRUE(test::activate(shown.window));
  // With no focus in the window, Tab lands on the first row, index 0.
  shown.window.unset_focus();
  test::sendKey(shown.window, GDK_KEY_Tab);
  settle();
  ASSERT_EQ(rows.focusedRow(), std::optional<std::size_t>(0));
  // Thirty Down presses reach row 30, past the ten rows on the first screen, so rows must be made
  // as the focus moves.
  for (int i = 0; i < 30; ++i) test::sendKey(shown.window, GDK_KEY_Down);
  settle();
  EXPECT_EQ(rows.focusedRow(), std::optional<std::size_t>(30)) << "beyond the first screenful";
  test::sendKey(shown.window, GDK_KEY_End);
  settle();
  ASSERT_EQ(rows.focusedRow(), std::optional<std::size_t>(9999));
  // rowAt returns the widget made for an index. The cast relies on the factory making only
  // Buttons.
  auto* last = static_cast<Gtk::Button*>(rows.rowAt(9999));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->get_label(), "строка 9999");
  EXPECT_LE(rows.rows().size(), 20u) << "the rows scrolled past are gone";
  int pressed = 0;
  last->signal_clicked().connect([&] { ++pressed; });
  test::sendKey(shown.window, GDK_KEY_Return);
  // Return activates the focused row's button. The wait is given up to 3000 ms.
  EXPECT_TRUE(spinUntil([&] { return pressed == 1; }, 3000));
}

}  // namespace
}  // namespace quorvel
