#pragma once
// One link of a serial queue of asynchronous operations: it opens when the
// operation it stands for has finished, and the next operation waits for it.
// Waiters resume from the main loop, never inside the finishing operation.
#include <coroutine>
#include <utility>
#include <vector>

#include "runtime/loop.h"

namespace quorvel {

class SerialGate {
 public:
  void release() {
    open = true;
    for (auto h : std::exchange(waiters, {})) postToLoop([h] { h.resume(); });
  }
  bool isOpen() const { return open; }
  auto wait() {
    struct Awaiter {
      SerialGate* gate;
      bool await_ready() const noexcept { return gate->open; }
      void await_suspend(std::coroutine_handle<> h) { gate->waiters.push_back(h); }
      void await_resume() const noexcept {}
    };
    return Awaiter{this};
  }

 private:
  bool open = false;
  std::vector<std::coroutine_handle<>> waiters;
};

}  // namespace quorvel
