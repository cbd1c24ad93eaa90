#pragma once
// Connecting at start, when the person asked for it: after the start's
// account refresh, signed in with an active subscription, once the server
// list is there, the client connects as a tap on the ring would. Once per
// run; a tunnel already up, or a connect the person started, is left alone.
#include "runtime/change_notifier.h"
#include "runtime/liveness.h"
#include "runtime/task.h"

namespace quorvel {

class AppState;

class StartConnect {
 public:
  explicit StartConnect(AppState& state);
  // Runs the start's account refresh, then connects when it should.
  Task<void> run();
  // Whether this run's decision is taken (connected, or nothing to do).
  bool decided() const { return done; }

 private:
  void check();

  AppState& state;
  bool refreshed = false;
  bool done = false;
  ChangeNotifier::Listening listening;
  Liveness liveness;
};

}  // namespace quorvel
