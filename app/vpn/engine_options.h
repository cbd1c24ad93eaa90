#pragma once
// Where the engine finds the core, where it writes, which local ports it opens
// and which addresses it probes. Defaults are the production values; tests and
// the demo pass their own (free ports, loopback targets, temporary folders).
#include <string>
#include <vector>

#include "vpn/connectivity_probe.h"

namespace quorvel {

struct EngineOptions {
  // Directory of the core executable and its data files. Empty: the build's
  // core directory when one is set, else "xray" beside the executable.
  std::string coreDir;
  // Directory of the core configuration file. Empty: a private per-user
  // directory under $XDG_RUNTIME_DIR, else a private temporary directory.
  std::string configDir;
  int socksPort = 10808;
  int httpPort = 10809;
  std::vector<ProbeTarget> probeTargets = defaultProbeTargets();
  // Folder of what must outlive a run: the desktop's own proxy settings
  // while ours are in place. Empty: the client's settings folder.
  std::string stateDir;

  // Full tunnel: the hand-off directory the tunnel service watches.
  std::string tunDir = "/var/lib/quorvel/user";
  // How long the tunnel may take to come up and carry traffic.
  unsigned tunStartLimitMs = 15000;
  // How often the watchdog looks for the tunnel process.
  unsigned watchdogIntervalMs = 5000;
};

}  // namespace quorvel
