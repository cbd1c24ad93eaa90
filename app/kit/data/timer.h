#pragma once
// A one-shot timer owned by a widget: starting it again replaces the wait,
// and it stops with its owner, so its callback never reaches a widget that
// is gone.
#include <functional>

namespace quorvel {

class Timer {
 public:
  Timer() = default;
  ~Timer() { stop(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Runs `fn` once after `ms` milliseconds, in place of a wait still running.
  void start(unsigned ms, std::function<void()> fn);
  void stop();
  bool active() const { return source != 0; }

 private:
  unsigned source = 0;
  std::function<void()> action;
};

}  // namespace quorvel
