/*
 * Default behaviour of VpnEngine for engines that do not override it; forPlatform always builds a
 * LinuxTunEngine.
 */
#include "vpn/vpn_engine.h"

#include "vpn/linux_tun_engine.h"

namespace quorvel {

std::unique_ptr<VpnEngine> VpnEngine::forPlatform() { return forPlatform(EngineOptions{}); }

std::unique_ptr<VpnEngine> VpnEngine::forPlatform(EngineOptions options) {
  return std::make_unique<LinuxTunEngine>(std::move(options));
}

Task<bool> VpnEngine::requestPermission() { co_return true; }

Task<int> VpnEngine::tunId() { co_return -1; }

Task<bool> VpnEngine::fullTunnelInstalled() { co_return false; }

Task<void> VpnEngine::reportError() {
  setStatus(VpnStatus::error);
  co_return;
}

Task<void> VpnEngine::syncStatus() { co_return; }

// Carries traffic only while the status is connected.
Task<bool> VpnEngine::carriesTraffic() { co_return status() == VpnStatus::connected; }

}  // namespace quorvel
