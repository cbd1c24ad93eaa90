#pragma once
// A broadcast channel: every published value reaches every listener, later,
// from the main loop, in the order of publishing. Equal values are delivered
// too.
#include <deque>
#include <functional>
#include <memory>

#include "runtime/listeners.h"

namespace quorvel {

namespace detail {
// Schedules `fn` on the main loop once (an idle callback).
void postToLoop(std::function<void()> fn);
}  // namespace detail

template <class T>
class Broadcast {
  struct Core {
    Listeners<const T&> listeners;
    std::deque<T> queue;
    bool scheduled = false;
  };

 public:
  // Keeps a listener registered; dropping it unsubscribes.
  using Subscription = quorvel::Subscription;

  Broadcast() : core(std::make_shared<Core>()) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;

  [[nodiscard]] Subscription listen(std::function<void(const T&)> fn) { return core->listeners.add(std::move(fn)); }

  void publish(T value) {
    core->queue.push_back(std::move(value));
    if (core->scheduled) return;
    core->scheduled = true;
    std::weak_ptr<Core> weak = core;
    detail::postToLoop([weak] {
      auto c = weak.lock();
      if (!c) return;
      c->scheduled = false;
      // Values published while delivering are queued behind the current ones.
      while (!c->queue.empty()) {
        T v = std::move(c->queue.front());
        c->queue.pop_front();
        c->listeners.call(v);
        if (weak.expired()) return;
      }
    });
  }

 private:
  std::shared_ptr<Core> core;
};

}  // namespace quorvel
