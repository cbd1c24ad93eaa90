#pragma once
// A repeating timer on the clock that keeps counting while the machine
// sleeps (GLib's own timers stand still then): work that fell due during a
// sleep runs right after wake, and once, however many ticks were missed.
#include <functional>

namespace quorvel {

class PeriodicTimer {
 public:
  PeriodicTimer(unsigned intervalMs, std::function<void()> tick);
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

 private:
  std::function<void()> tick;
  int fd = -1;
  unsigned source = 0;
};

}  // namespace quorvel
