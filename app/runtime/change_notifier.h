#pragma once
// A change-announcing object: listeners register, notify() calls them all.
#include "runtime/listeners.h"

namespace quorvel {

class ChangeNotifier {
 public:
  using Listening = Subscription;

  [[nodiscard]] Listening addListener(std::function<void()> fn) { return listeners.add(std::move(fn)); }
  void notify() { listeners.call(); }

 private:
  Listeners<> listeners;
};

}  // namespace quorvel
