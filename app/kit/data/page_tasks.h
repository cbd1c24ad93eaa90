#pragma once
// The work of one page (or sheet, or dialog): every request it starts runs
// under the page's cancel scope, so closing the page cancels the requests
// themselves, not only their answers. Work that resumes anyway (an AppState
// operation that does not look at the scope) checks alive() before touching
// the page. Declare the member last in the page, so it goes first.
#include <memory>
#include <string>

#include "runtime/liveness.h"
#include "runtime/task.h"

namespace quorvel {

class PageTasks {
 public:
  PageTasks();
  ~PageTasks();
  PageTasks(const PageTasks&) = delete;
  PageTasks& operator=(const PageTasks&) = delete;

  // Starts `task` now under the page's scope. A failure is logged with
  // `what`; a cancellation after the page closed is not a failure.
  void run(Task<void> task, std::string what);

  // Whether the page still exists: hold the token across awaits.
  AliveToken token() const { return liveness->token(); }

  // Cancels everything started so far; later work runs under a fresh scope.
  void cancelAll();

  // Tasks started and not yet ended.
  int running() const { return *count; }

 private:
  std::shared_ptr<CancelScope> scope;
  std::shared_ptr<int> count;
  std::unique_ptr<Liveness> liveness;
};

}  // namespace quorvel
