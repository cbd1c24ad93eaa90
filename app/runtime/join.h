#pragma once
// Waits for a number of concurrently started pieces of work: each adds itself
// before it starts and reports when it is done. The waiter resumes from the
// main loop once none is pending; a waiting frame destroyed before the loop
// came round is not resumed.
#include <coroutine>
#include <memory>
#include <utility>

#include "runtime/loop.h"

namespace quorvel {

class Join {
  struct State {
    int pending = 0;
    std::coroutine_handle<> waiter;
  };

 public:
  void add() { ++st->pending; }
  void done() {
    if (--st->pending == 0 && st->waiter) {
      postToLoop([s = st] {
        if (auto h = std::exchange(s->waiter, {})) h.resume();
      });
    }
  }
  auto wait() {
    struct Awaiter {
      std::shared_ptr<State> st;
      ~Awaiter() {
        if (st) st->waiter = {};
      }
      bool await_ready() const noexcept { return st->pending == 0; }
      void await_suspend(std::coroutine_handle<> h) noexcept { st->waiter = h; }
      void await_resume() const noexcept {}
    };
    return Awaiter{st};
  }

 private:
  std::shared_ptr<State> st = std::make_shared<State>();
};

}  // namespace quorvel
