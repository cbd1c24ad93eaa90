#pragma once
// Work an object starts and owns (a page's reads, the application state's own
// checks and refreshes): each piece runs under a cancel scope of its own, and
// when the owner goes, or drops its work, the pieces' coroutine frames are
// destroyed where they wait and their requests cancelled. None of the owner's
// code after a `co_await` runs once it is gone, so the work needs no liveness
// check. Declare the member last in the owner, so it goes first.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/task.h"

namespace quorvel {

class OwnedWork {
 public:
  // Whether a failure goes to error reporting as well as the log (as that of
  // spawned work does), or only to the log.
  enum class Failures { logged, reported };

  explicit OwnedWork(Failures failures = Failures::logged);
  ~OwnedWork();
  OwnedWork(const OwnedWork&) = delete;
  OwnedWork& operator=(const OwnedWork&) = delete;

  // Starts `task` now. A failure is logged with `what`; a cancellation of the
  // work's own scope is not a failure.
  void run(Task<void> task, std::string what);

  // Drops everything started so far: none of it resumes. Later work runs as
  // usual.
  void cancelAll();

  // Work started and not yet ended.
  int running() const;

  // `fn` for a callback held by something that may outlive the owner (a
  // listener, a hook of the desktop): it does nothing once the owner has gone
  // (a task it would start ends at once).
  template <class F>
  auto guard(F fn) {
    return [w = std::weak_ptr<State>(state), fn = std::move(fn)](auto&&... args) {
      using R = decltype(fn(std::forward<decltype(args)>(args)...));
      if constexpr (std::is_void_v<R>) {
        if (!w.expired()) fn(std::forward<decltype(args)>(args)...);
      } else {
        static_assert(std::is_same_v<R, Task<void>>, "a guarded callback returns nothing or a task");
        if (!w.expired()) return fn(std::forward<decltype(args)>(args)...);
        return nothing();
      }
    };
  }

  struct State;

 private:
  static Task<void> nothing() { co_return; }

  std::shared_ptr<State> state;
};

}  // namespace quorvel
