#pragma once
// Engine options for a stand-in core (core_fixture.h), for every test that
// runs a real engine: engine tests, controller tests, end-to-end tests.
// Header only; programs that use it link the engine library.
#include <string>
#include <vector>

#include "support/core_fixture.h"
#include "vpn/engine_options.h"

namespace quorvel::test {

// Three loopback targets on a check server. The host names are address
// literals, so the core never needs a name lookup.
inline std::vector<ProbeTarget> loopbackTargets(int port) {
  return {{"127.0.0.1", port, "/generate_204", "127.0.0.1"},
          {"127.0.0.1", port, "/generate_204", "127.0.0.1"},
          {"127.0.0.1", port, "/hotspot-detect.html", "127.0.0.1"}};
}

// Free local ports, loopback probe targets, a private configuration folder
// (where the core's process record lives too, so parallel tests never end
// each other's cores), a hand-off folder inside the sandbox (not created
// here) and a state folder inside the sandbox.
inline EngineOptions standInOptions(StandInCore& core, DesktopSandbox& sandbox) {
  EngineOptions o;
  o.coreDir = core.coreDir();
  o.configDir = core.configDir();
  o.socksPort = freePort();
  o.httpPort = freePort();
  while (o.httpPort == o.socksPort) o.httpPort = freePort();
  o.probeTargets = loopbackTargets(core.checkServer().port());
  o.stateDir = sandbox.path("state-home");
  o.tunDir = sandbox.path("handoff");
  return o;
}

}  // namespace quorvel::test
