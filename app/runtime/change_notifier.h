#pragma once
// A change-announcing object: listeners register, notify() calls them all.
// A page that rebuilds on changes listens coalesced: however many changes
// arrive in a burst (a thousand ping results), it rebuilds once, at most once
// per frame interval, from the main loop just before GTK draws.
#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/listeners.h"

namespace quorvel {

class ChangeNotifier;

// Keeps a coalesced listener registered; dropping it removes the listener
// and any call still waiting.
class CoalescedListening {
 public:
  CoalescedListening();
  CoalescedListening(ChangeNotifier& notifier, std::function<void()> fn);
  CoalescedListening(CoalescedListening&&) noexcept;
  CoalescedListening& operator=(CoalescedListening&&) noexcept;
  ~CoalescedListening();
  void cancel();
  bool active() const;

  // The shortest time between two calls, in milliseconds (one frame).
  static constexpr unsigned kIntervalMs = 16;

 private:
  struct State;
  std::unique_ptr<State> state;
};

class ChangeNotifier {
 public:
  using Listening = Subscription;

  [[nodiscard]] Listening addListener(std::function<void()> fn) { return listeners.add(std::move(fn)); }
  [[nodiscard]] CoalescedListening addCoalescedListener(std::function<void()> fn) {
    return CoalescedListening(*this, std::move(fn));
  }
  void notify() { listeners.call(); }

 private:
  Listeners<> listeners;
};

}  // namespace quorvel
