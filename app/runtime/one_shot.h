#pragma once
// A value delivered once by a callback (a dialog's answer, a signal) that a
// coroutine awaits. The awaiter resumes from the main loop, never from inside
// the callback that delivers the value. A waiting frame destroyed before the
// value came is not resumed.
#include <coroutine>
#include <memory>
#include <optional>

#include "runtime/loop.h"

namespace quorvel {

template <class T>
class OneShot {
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };

 public:
  OneShot() : state(std::make_shared<State>()) {}

  // Delivers the value; later calls are ignored.
  void set(T value) const {
    if (state->value) return;
    state->value.emplace(std::move(value));
    if (state->waiter) {
      // The waiter may be destroyed before the loop comes round: look again then.
      postToLoop([st = state] {
        if (auto h = std::exchange(st->waiter, {})) h.resume();
      });
    }
  }
  bool isSet() const { return state->value.has_value(); }

  struct Awaiter {
    std::shared_ptr<State> st;
    ~Awaiter() {
      if (st) st->waiter = {};
    }
    bool await_ready() const noexcept { return st->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { st->waiter = h; }
    T await_resume() { return std::move(*st->value); }
  };
  Awaiter operator co_await() const { return Awaiter{state}; }

 private:
  std::shared_ptr<State> state;
};

}  // namespace quorvel
