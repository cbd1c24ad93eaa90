// Loopback timings of the engine. Goals: a probe that finds a working target
// answers in well under its 2.5-second bound (tens of milliseconds at most);
// a connect through the stand-in core, system-proxy fallback included, stays
// far inside the controller's 25-second bound (about a second).
#include <benchmark/benchmark.h>

#include "support/core_engine_options.h"
#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "vpn/connectivity_probe.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {
namespace {

void BM_ProbeLoopback(benchmark::State& state) {
  test::CheckServer a, b, c;
  std::vector<ProbeTarget> targets;
  for (auto* s : {&a, &b, &c}) targets.push_back({s->address(), s->port(), "/generate_204", "check.localhost"});
  for (auto _ : state) {
    bool ok = false;
    test::runTask([](std::vector<ProbeTarget> t, bool* out) -> Task<void> {
      *out = co_await probeInternet(std::nullopt, kProbeTimeoutMs, std::move(t));
    }(targets, &ok));
    if (!ok) state.SkipWithError("probe failed");
  }
}
BENCHMARK(BM_ProbeLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConnectDisconnect(benchmark::State& state) {
  test::StandInCore core;
  if (!core.ok()) {
    state.SkipWithError(core.error().c_str());
    return;
  }
  test::DesktopSandbox sandbox;
  EngineOptions o = test::standInOptions(core, sandbox);
  LinuxTunEngine engine(o);
  for (auto _ : state) {
    bool ok = false;
    test::runTask([](LinuxTunEngine* e, std::string link, bool* ok) -> Task<void> {
      co_await e->connect(link, true, {});
      *ok = e->status() == VpnStatus::connected;
      co_await e->disconnect();
    }(&engine, core.link(), &ok), 60000);
    if (!ok) state.SkipWithError("connect failed");
  }
}
BENCHMARK(BM_ConnectDisconnect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
