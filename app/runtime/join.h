#pragma once
// Waits for a number of concurrently started pieces of work: each adds itself
// before it starts and reports when it is done. The waiter resumes from the
// main loop once none is pending.
#include <coroutine>
#include <utility>

#include "runtime/loop.h"

namespace quorvel {

class Join {
 public:
  void add() { ++pending; }
  void done() {
    if (--pending == 0 && waiter) {
      auto h = std::exchange(waiter, {});
      postToLoop([h] { h.resume(); });
    }
  }
  auto wait() {
    struct Awaiter {
      Join* join;
      bool await_ready() const noexcept { return join->pending == 0; }
      void await_suspend(std::coroutine_handle<> h) { join->waiter = h; }
      void await_resume() const noexcept {}
    };
    return Awaiter{this};
  }

 private:
  int pending = 0;
  std::coroutine_handle<> waiter;
};

}  // namespace quorvel
