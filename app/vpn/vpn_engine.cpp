#include "vpn/vpn_engine.h"

namespace quorvel {

Task<bool> VpnEngine::requestPermission() { co_return true; }

Task<int> VpnEngine::tunId() { co_return -1; }

Task<void> VpnEngine::reportError() {
  setStatus(VpnStatus::error);
  co_return;
}

Task<void> VpnEngine::syncStatus() { co_return; }

}  // namespace quorvel
