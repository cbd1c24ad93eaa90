#pragma once
// A list that loads its rows: a spinner while the first load runs, the
// failure's sentence with "Повторить" when it fails, an empty state when
// nothing came, else the rows. Loading again keeps the rows on screen and
// shows no spinner; a later load that fails keeps the list and tells the page
// (which shows the sentence in the message bar). The list's requests are its
// own: destroying it cancels them.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/data/page_tasks.h"
#include "kit/layout/empty_state.h"
#include "runtime/errors.h"
#include "runtime/task.h"

namespace quorvel {

class ProgressSpinner;

// The views of a loading list, without the item type.
class LoadListView : public Gtk::Stack {
 public:
  enum class Phase { loading, error, empty, rows };

  LoadListView();
  ~LoadListView() override;

  Phase phase() const { return shown; }
  // The sentence shown in the error view.
  std::string errorText() const { return errorLabel.get_text(); }
  // The box the rows go into (owned by the list; children are managed).
  Gtk::Box& rows() { return rowBox; }
  EmptyState& emptyState() { return *empty; }

  // A fixed sentence for every failure instead of the failure's own text.
  void setErrorSentence(std::string sentence) { fixedError = std::move(sentence); }
  // Whether the error view offers "Повторить" (shown by default).
  void setRetry(bool offered);
  // Told when a load fails while rows are shown (they stay).
  void setOnReloadFailed(std::function<void(const std::string& sentence)> fn) { reloadFailed = std::move(fn); }

 protected:
  void showPhase(Phase phase);
  void showError(const std::string& sentence);
  std::string sentenceFor(const std::exception& e) const;
  virtual void retry() = 0;

  std::function<void(const std::string&)> reloadFailed;

 private:
  Phase shown = Phase::loading;
  std::unique_ptr<ProgressSpinner> spinner;
  Gtk::Box errorBox{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label errorLabel;
  Gtk::Button retryButton;
  std::unique_ptr<EmptyState> empty;
  Gtk::Box rowBox{Gtk::ORIENTATION_VERTICAL};
  std::optional<std::string> fixedError;
};

template <class T>
class LoadList : public LoadListView {
 public:
  using Loader = std::function<Task<std::vector<T>>()>;
  // Builds the rows for the items into the box (after clearing it).
  using Filler = std::function<void(Gtk::Box& rows, const std::vector<T>& items)>;

  LoadList(Loader loader, Filler filler) : loader(std::move(loader)), filler(std::move(filler)) {}

  // Loads (again). The spinner shows only while nothing was loaded yet.
  void load() {
    if (!loaded) showPhase(Phase::loading);
    tasks.run(run(++generation), "list load");
  }
  // Shows `items` as if they had been loaded (a local change).
  void setItems(std::vector<T> items) {
    data = std::move(items);
    loaded = true;
    refill();
  }
  // Builds the rows again from the loaded items (a filter changed).
  void refill() {
    if (!loaded) return;
    // The rows are managed: deleting one takes it out of the box.
    for (Gtk::Widget* w : rows().get_children()) delete w;
    if (data.empty()) {
      showPhase(Phase::empty);
      return;
    }
    filler(rows(), data);
    rows().show_all();
    showPhase(Phase::rows);
  }
  bool isLoaded() const { return loaded; }
  bool isLoading() const { return tasks.running() > 0; }
  const std::vector<T>& items() const { return data; }

 private:
  void retry() override { load(); }

  Task<void> run(int gen) {
    AliveToken alive = tasks.token();
    std::optional<std::string> failure;
    std::vector<T> got;
    try {
      got = co_await loader();
    } catch (const std::exception& e) {
      if (!alive) co_return;
      failure = sentenceFor(e);
    }
    if (!alive || gen != generation) co_return;
    if (!failure) {
      setItems(std::move(got));
    } else if (loaded) {
      if (reloadFailed) reloadFailed(*failure);
    } else {
      showError(*failure);
    }
  }

  Loader loader;
  Filler filler;
  std::vector<T> data;
  bool loaded = false;
  int generation = 0;
  PageTasks tasks;
};

}  // namespace quorvel
