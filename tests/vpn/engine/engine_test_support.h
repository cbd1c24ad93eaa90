#pragma once
// Shared pieces of the engine tests: a listener that records every published
// status, and engine options that point at a stand-in core and sandbox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "vpn/engine_options.h"
#include "vpn/vpn_engine.h"

namespace quorvel::test {

inline const char* nameOf(VpnStatus s) {
  switch (s) {
    case VpnStatus::disconnected: return "disconnected";
    case VpnStatus::connecting: return "connecting";
    case VpnStatus::connected: return "connected";
    case VpnStatus::error: return "error";
  }
  return "?";
}

// Records the statuses a listener receives, in order, as names.
class StatusLog {
 public:
  explicit StatusLog(VpnEngine& engine)
      : subscription(engine.statusStream().listen([this](const VpnStatus& s) { seen.push_back(nameOf(s)); })) {}
  const std::vector<std::string>& values() const { return seen; }
  // Lets pending deliveries arrive, then returns what was seen.
  const std::vector<std::string>& settled() {
    spinFor(50);
    return seen;
  }
  bool waitFor(size_t count, unsigned ms = 15000) {
    return spinUntil([&] { return seen.size() >= count; }, ms);
  }
  // Forgets what was seen, after letting pending deliveries arrive.
  void clear() {
    spinFor(50);
    seen.clear();
  }

 private:
  std::vector<std::string> seen;
  Broadcast<VpnStatus>::Subscription subscription;
};

// Three loopback targets on the stand-in's check server. The host names are
// address literals, so the core never needs a name lookup.
inline std::vector<ProbeTarget> loopbackTargets(int port) {
  return {{"127.0.0.1", port, "/generate_204", "127.0.0.1"},
          {"127.0.0.1", port, "/generate_204", "127.0.0.1"},
          {"127.0.0.1", port, "/hotspot-detect.html", "127.0.0.1"}};
}

// Options for an engine on the stand-in core: free local ports, loopback
// probe targets, a private configuration folder, a hand-off folder inside the
// sandbox (not created here), and a stray-core pattern that only matches this
// test's cores (other tests run in parallel).
inline EngineOptions standInOptions(StandInCore& core, DesktopSandbox& sandbox) {
  EngineOptions o;
  o.coreDir = core.coreDir();
  o.configDir = core.configDir();
  o.socksPort = freePort();
  o.httpPort = freePort();
  while (o.httpPort == o.socksPort) o.httpPort = freePort();
  o.probeTargets = loopbackTargets(core.checkServer().port());
  o.strayCorePattern = core.configDir() + "/quorvel-xray.json";
  o.tunDir = sandbox.path("handoff");
  return o;
}

}  // namespace quorvel::test
