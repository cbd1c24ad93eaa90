#include "state/start_connect.h"

#include "runtime/async.h"
#include "state/app_state.h"

namespace quorvel {

StartConnect::StartConnect(AppState& s) : state(s) {}

Task<void> StartConnect::run() {
  AliveToken alive = liveness.token();
  bool wanted = state.connectAtStart() && state.isAuthorized();
  co_await state.refreshAccount();
  if (!alive) co_return;
  refreshed = true;
  if (!wanted) {
    done = true;
    co_return;
  }
  // The server list may still be on its way (a first start, a changed
  // subscription): the state's announcements bring it.
  listening = state.addListener([this] { check(); });
  check();
}

void StartConnect::check() {
  if (done || !refreshed) return;
  if (!state.isAuthorized() || !state.account || !state.account->isActive()) {
    done = true;
  } else if (!state.servers.empty()) {
    done = true;
    // Only from rest: the person may have tapped already, or the previous
    // run's tunnel was adopted.
    if (state.status == VpnStatus::disconnected) spawn(state.toggleVpn(), "connect at start");
  }
  if (done) listening = {};
}

}  // namespace quorvel
