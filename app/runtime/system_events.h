#pragma once
// What the machine tells about itself: logind's sleep and wake on the system
// bus, and the network coming, going and changing (GIO's network monitor).
// Both are optional: without a system bus or logind the sleep listeners are
// simply never called.
#include <functional>
#include <string>

#include "runtime/listeners.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GNetworkMonitor GNetworkMonitor;
typedef struct _GCancellable GCancellable;

namespace quorvel {

class SystemEvents {
 public:
  // `note` receives one short line per thing worth a log line (what was
  // heard, what is missing); it may be empty.
  explicit SystemEvents(std::function<void(const std::string&)> note = {});
  ~SystemEvents();
  SystemEvents(const SystemEvents&) = delete;
  SystemEvents& operator=(const SystemEvents&) = delete;

  // true just before the machine sleeps, false right after it woke.
  [[nodiscard]] Subscription onSleep(std::function<void(bool sleeping)> fn) { return sleepListeners.add(std::move(fn)); }
  // Every change the network monitor reports, with whether a network (a
  // default route) is there now. Equal values mean the network changed.
  [[nodiscard]] Subscription onNetwork(std::function<void(bool available)> fn) {
    return networkListeners.add(std::move(fn));
  }
  bool networkAvailable() const { return available; }

 private:
  void hearSleep(bool sleeping);
  void hearNetwork(bool nowAvailable);

  std::function<void(const std::string&)> note;
  Listeners<bool> sleepListeners;
  Listeners<bool> networkListeners;
  GCancellable* cancellable = nullptr;
  GDBusConnection* bus = nullptr;
  unsigned sleepSubscription = 0;
  GNetworkMonitor* monitor = nullptr;
  unsigned long networkHandler = 0;
  bool available = true;
};

}  // namespace quorvel
