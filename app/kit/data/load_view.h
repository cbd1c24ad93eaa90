#pragma once
// What a page loads to show it: a spinner while the first load runs, the
// failure's sentence with "Повторить" when it fails, an empty state when the
// page says there is nothing, else the content. Loading again keeps the
// content on screen and shows no spinner; a later load that fails keeps it
// and tells the page (which shows the sentence in the message bar). The
// loads are the view's own: loading again drops the one still running, and
// destroying the view drops it without resuming it.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/controls/retry_button.h"
#include "kit/data/page_tasks.h"
#include "kit/layout/empty_state.h"
#include "runtime/errors.h"
#include "runtime/task.h"

namespace quorvel {

class ProgressSpinner;

// The views of a load, without the loaded type.
class LoadViewBase : public Gtk::Stack {
 public:
  enum class Phase { loading, error, empty, content, rows = content };

  LoadViewBase();
  ~LoadViewBase() override;

  Phase phase() const { return shown; }
  // The sentence shown in the error view.
  std::string errorText() const { return errorLabel.get_text(); }
  // The box the content goes into (children are the page's).
  Gtk::Box& content() { return contentBox; }
  EmptyState& emptyState() { return *empty; }

  // A fixed sentence for every failure instead of the failure's own text.
  void setErrorSentence(std::string sentence) { fixedError = std::move(sentence); }
  // Whether the error view offers "Повторить" (shown by default).
  void setRetry(bool offered);
  // The page's own error view in place of the sentence and "Повторить": made
  // anew for each failure from its sentence and what loads again.
  using ErrorView = std::function<std::unique_ptr<Gtk::Widget>(const std::string& sentence, std::function<void()> retry)>;
  void setErrorView(ErrorView make) { makeErrorView = std::move(make); }
  // Told when a load fails while content is shown (it stays).
  void setOnReloadFailed(std::function<void(const std::string& sentence)> fn) { reloadFailed = std::move(fn); }

  // Loads (again). The spinner shows only while nothing was loaded yet.
  virtual void load() = 0;
  bool isLoading() const { return tasks.running() > 0; }

 protected:
  void showPhase(Phase phase);
  void showError(const std::string& sentence);
  std::string sentenceFor(const std::exception& e) const;
  // A failed load: the error view before anything came, else the page is told.
  void failed(const std::string& sentence, bool haveContent);

  PageTasks tasks;

 private:
  Phase shown = Phase::loading;
  std::unique_ptr<ProgressSpinner> spinner;
  Gtk::Box errorBox{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label errorLabel;
  RetryButton retryButton;
  std::unique_ptr<EmptyState> empty;
  Gtk::Box contentBox{Gtk::ORIENTATION_VERTICAL};
  std::optional<std::string> fixedError;
  std::function<void(const std::string&)> reloadFailed;
  ErrorView makeErrorView;
  std::unique_ptr<Gtk::Widget> ownErrorView;
};

template <class T>
class LoadView : public LoadViewBase {
 public:
  using Loader = std::function<Task<T>()>;
  // Builds the content for the value into the box (the view shows it).
  using Show = std::function<void(Gtk::Box& content, const T& value)>;

  LoadView(Loader loader, Show show) : loader(std::move(loader)), shower(std::move(show)) {}
  // The loads go before the loader they call.
  ~LoadView() override { tasks.cancelAll(); }

  void load() override {
    if (!value) showPhase(Phase::loading);
    tasks.cancelAll();
    tasks.run(run(false), "load");
  }
  // Drops what is shown and loads anew behind the spinner (what to load
  // changed: another filter, another period).
  void reset() {
    value.reset();
    load();
  }
  // Loads again after the page changed the data: the old content stays
  // until the new arrives, but a failure replaces it with the error, since
  // it no longer tells the truth.
  void reloadAfterChange() {
    tasks.cancelAll();
    tasks.run(run(true), "load");
  }
  // Loads again and ends once the answer is shown (or its failure handled),
  // for a page that waits on it: a sent message keeps its spinner until the
  // thread that holds it is on screen. The load runs in the caller's scope,
  // beside any the view started itself.
  Task<void> reloadNow() { co_await run(false); }
  // Shows `v` as if it had been loaded (a local change).
  void set(T v) {
    value = std::move(v);
    present();
  }
  // Builds the content again from the loaded value (a filter changed).
  void present() {
    if (!value) return;
    if (emptyWhen && emptyWhen(*value)) {
      showPhase(Phase::empty);
      return;
    }
    shower(content(), *value);
    content().show_all();
    showPhase(Phase::content);
  }
  bool isLoaded() const { return value.has_value(); }
  const std::optional<T>& current() const { return value; }

 protected:
  // When the loaded value counts as nothing (the empty state shows).
  std::function<bool(const T&)> emptyWhen;

 private:
  Task<void> run(bool staleOnFailure) {
    std::optional<T> got;
    std::optional<std::string> failure;
    try {
      got.emplace(co_await loader());
    } catch (const std::exception& e) {
      failure = sentenceFor(e);
    }
    if (got) {
      set(std::move(*got));
      co_return;
    }
    if (staleOnFailure) value.reset();
    failed(*failure, value.has_value());
  }

  Loader loader;
  Show shower;
  std::optional<T> value;
};

}  // namespace quorvel
