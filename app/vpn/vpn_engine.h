#pragma once
// The tunnel engine's contract: what the connection controller relies on.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/broadcast.h"
#include "runtime/task.h"
#include "vpn/engine_options.h"

namespace quorvel {

// Declared order matters: statuses map to texts by position.
enum class VpnStatus { disconnected, connecting, connected, error };

class VpnEngine {
 public:
  virtual ~VpnEngine() = default;

  // The engine of this platform: a LinuxTunEngine.
  static std::unique_ptr<VpnEngine> forPlatform();
  // The same engine with other places, ports and probe targets (tests, demo).
  static std::unique_ptr<VpnEngine> forPlatform(EngineOptions options);

  // Every status change, equal values included, delivered later and in order.
  Broadcast<VpnStatus>& statusStream() { return statuses; }
  VpnStatus status() const { return current; }
  // The last engine-side problem as a user-readable sentence.
  const std::optional<std::string>& lastError() const { return lastErrorText; }
  // True while the full tunnel carries the traffic.
  virtual bool tunUp() const { return false; }
  // Whether the full tunnel can be used here at all: only through it do
  // programs go around the VPN one by one.
  virtual Task<bool> fullTunnelInstalled();

  // Brings the tunnel up through the server of `link`. bypassRu: Russian
  // destinations go direct; directApps: programs kept outside the tunnel.
  virtual Task<void> connect(std::string link, bool bypassRu, std::vector<std::string> directApps) = 0;
  virtual Task<void> disconnect() = 0;
  // Makes a connect that is still running stale: it ends without diverting
  // anything or starting anything more. A disconnect does this by itself.
  virtual void cancelConnect() {}
  // Removes what an earlier run may have left behind. Never raises.
  virtual Task<void> cleanupAtLaunch() = 0;
  virtual Task<bool> requestPermission();
  virtual Task<int> tunId();
  virtual Task<void> reportError();
  virtual Task<void> syncStatus();
  // Does traffic flow through the running tunnel right now? Asked after
  // sleep and network changes, when the tunnel may look up but carry nothing.
  virtual Task<bool> carriesTraffic();

 protected:
  // Stores the status and publishes it (also when it did not change).
  void setStatus(VpnStatus s) {
    current = s;
    statuses.publish(s);
  }
  std::optional<std::string> lastErrorText;

 private:
  VpnStatus current = VpnStatus::disconnected;
  Broadcast<VpnStatus> statuses;
};

}  // namespace quorvel
