#pragma once
// The one listener registry: callers add a function and keep the returned
// Subscription; dropping it (or cancel()) removes the listener, also from
// inside a call. Calls go to a snapshot, so listeners added during a call
// wait for the next one.
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

namespace detail {
struct ListenerState {
  bool active = true;
};
}  // namespace detail

// Keeps one listener registered, whatever it listens to.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<detail::ListenerState> s) : state(std::move(s)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      state = std::move(o.state);
    }
    return *this;
  }
  ~Subscription() { cancel(); }
  void cancel() {
    if (state) state->active = false;
    state.reset();
  }
  bool active() const { return state && state->active; }

 private:
  std::shared_ptr<detail::ListenerState> state;
};

template <class... Args>
class Listeners {
  struct Entry : detail::ListenerState {
    explicit Entry(std::function<void(Args...)> f) : fn(std::move(f)) {}
    std::function<void(Args...)> fn;
  };

 public:
  [[nodiscard]] Subscription add(std::function<void(Args...)> fn) {
    auto e = std::make_shared<Entry>(std::move(fn));
    entries.push_back(e);
    return Subscription(e);
  }

  void call(Args... args) {
    auto snapshot = entries;
    for (auto& e : snapshot)
      if (e->active) e->fn(args...);
    std::erase_if(entries, [](auto& e) { return !e->active; });
  }

  bool empty() const {
    for (auto& e : entries)
      if (e->active) return false;
    return true;
  }

 private:
  std::vector<std::shared_ptr<Entry>> entries;
};

}  // namespace quorvel
