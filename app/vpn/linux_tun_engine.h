#pragma once
// The engine this platform uses: a full tunnel through the product's tunnel
// service where it is installed, the system proxy otherwise.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vpn/linux_engine.h"

namespace quorvel {

class LinuxTunEngine : public LinuxVpnEngine {
 public:
  explicit LinuxTunEngine(EngineOptions options = {});
  ~LinuxTunEngine() override;

  Task<void> connect(std::string link, bool bypassRu, std::vector<std::string> directApps) override;
  // On: the full tunnel when it comes up, else the system proxy (the reason
  // stays in lastError). Off: the watchdog, the tunnel and the system proxy.
  Task<void> setSystemProxy(bool on) override;
  Task<void> cleanupAtLaunch() override;

  bool tunUp() const override { return tunnelUp; }
  Task<bool> fullTunnelInstalled() override { return serviceExists(); }
  const std::vector<std::string>& tunApps() const { return apps; }
  const std::string& serverLink() const { return link; }

 private:
  Task<bool> serviceExists();
  Task<bool> coreRunning();
  // `stale`: the connect that asked is no longer current.
  Task<bool> startTun(std::function<bool()> stale);
  Task<bool> startTunSteps(std::function<bool()> stale);
  Task<void> stopTun();
  void watch();
  void cancelWatch();
  Task<void> watchTick(unsigned generation);
  std::string tunFile(const std::string& name) const { return opts.tunDir + "/" + name; }

  bool tunnelUp = false;
  std::optional<bool> serviceKnown;
  std::vector<std::string> apps;
  std::string link;
  unsigned watchTimer = 0;
  unsigned watchGeneration = 0;
  int misses = 0;
  Liveness liveness;
};

}  // namespace quorvel
