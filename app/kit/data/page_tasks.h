#pragma once
// The reads of one page (or sheet, or dialog, or list): every piece of work
// it starts runs under the page's cancel scope, and closing the page cancels
// the requests and destroys the work's coroutine frames where they wait.
// Nothing of the page's code after a `co_await` runs for a page that is gone,
// so the page needs no liveness check. Declare the member last in the page,
// so it goes first.
//
// Writes the person started do not belong here: they go to the application's
// Writes (kit/data/writes.h), which runs them to their end.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "runtime/owned_work.h"
#include "runtime/task.h"

namespace quorvel {

class PageTasks {
 public:
  PageTasks();
  ~PageTasks();
  PageTasks(const PageTasks&) = delete;
  PageTasks& operator=(const PageTasks&) = delete;

  // Starts `task` now under the page's scope. A failure is logged with
  // `what`; a cancellation is not a failure.
  void run(Task<void> task, std::string what) { work.run(std::move(task), std::move(what)); }

  // Cancels and drops everything started so far (a search typed anew):
  // none of it resumes. Later work runs as usual.
  void cancelAll() { work.cancelAll(); }

  // Work started and not yet ended.
  int running() const { return work.running(); }

  // Runs `fn` once after `ms` milliseconds (0: when the loop is idle), unless
  // the page has gone by then.
  void after(unsigned ms, std::function<void()> fn);
  // Runs `fn` every `ms` milliseconds while the page exists.
  void every(unsigned ms, std::function<void()> fn);
  // `fn` for a callback held by something that may outlive the page (a
  // sheet's listeners, a child's callback): it does nothing once the page
  // has gone.
  template <class F>
  auto guard(F fn) {
    return work.guard(std::move(fn));
  }

  struct State;

 private:
  std::shared_ptr<State> state;  // the page's timers
  OwnedWork work;
};

}  // namespace quorvel
