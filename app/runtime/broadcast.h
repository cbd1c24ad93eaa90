#pragma once
// A broadcast channel: every published value reaches every listener, later,
// from the main loop, in the order of publishing. Equal values are delivered
// too.
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

namespace detail {
// Schedules `fn` on the main loop once (an idle callback).
void postToLoop(std::function<void()> fn);
}  // namespace detail

template <class T>
class Broadcast {
  struct Listener {
    std::function<void(const T&)> fn;
    bool active = true;
  };
  struct Core {
    std::vector<std::shared_ptr<Listener>> listeners;
    std::deque<T> queue;
    bool scheduled = false;
  };

 public:
  // Keeps a listener registered; dropping it unsubscribes.
  class Subscription {
   public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<Listener> l) : listener(std::move(l)) {}
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& o) noexcept {
      cancel();
      listener = std::move(o.listener);
      return *this;
    }
    ~Subscription() { cancel(); }
    void cancel() {
      if (listener) listener->active = false;
      listener.reset();
    }

   private:
    std::shared_ptr<Listener> listener;
  };

  Broadcast() : core(std::make_shared<Core>()) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;

  [[nodiscard]] Subscription listen(std::function<void(const T&)> fn) {
    auto l = std::make_shared<Listener>(Listener{std::move(fn)});
    core->listeners.push_back(l);
    return Subscription(l);
  }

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
        auto snapshot = c->listeners;
        for (auto& l : snapshot)
          if (l->active) l->fn(v);
        std::erase_if(c->listeners, [](auto& l) { return !l->active; });
        if (weak.expired()) return;
      }
    });
  }

 private:
  std::shared_ptr<Core> core;
};

}  // namespace quorvel
