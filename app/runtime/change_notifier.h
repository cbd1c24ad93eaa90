#pragma once
// A change-announcing object: listeners register, notify() calls them all.
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class ChangeNotifier {
  struct Listener {
    std::function<void()> fn;
    bool active = true;
  };

 public:
  // Keeps a listener registered; dropping it removes the listener.
  class Listening {
   public:
    Listening() = default;
    explicit Listening(std::shared_ptr<Listener> l) : listener(std::move(l)) {}
    Listening(Listening&&) noexcept = default;
    Listening& operator=(Listening&& o) noexcept {
      if (listener) listener->active = false;
      listener = std::move(o.listener);
      return *this;
    }
    ~Listening() {
      if (listener) listener->active = false;
    }

   private:
    std::shared_ptr<Listener> listener;
  };

  [[nodiscard]] Listening addListener(std::function<void()> fn) {
    auto l = std::make_shared<Listener>(Listener{std::move(fn)});
    listeners.push_back(l);
    return Listening(l);
  }

  void notify() {
    auto snapshot = listeners;
    for (auto& l : snapshot)
      if (l->active) l->fn();
    std::erase_if(listeners, [](auto& l) { return !l->active; });
  }

 private:
  std::vector<std::shared_ptr<Listener>> listeners;
};

}  // namespace quorvel
