// Recovery timings. Goal: from the network coming back to traffic through
// the core's HTTP port again in under 3 s with the stand-in core, both when
// the tunnel outlived the outage and when its core ended meanwhile (then the
// client starts a new one: compare with BM_RecoveryCoreStart, the core's own
// start to an open port in the same run).
//
// The program takes the network away and gives it back with `ip`, so it
// runs in a private network namespace: it starts itself again under
// `unshare` with loopback up and a default route, as the client's network
// monitor needs one to see a network.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <glib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/endpoints.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/core_engine_options.h"
#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "vpn/connectivity_probe.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {
namespace {

constexpr const char* kNamespaceMark = "QUORVEL_BENCH_NETNS";

std::string ipTool() {
  gchar* found = g_find_program_in_path("ip");
  std::string path = found ? found : "/usr/sbin/ip";
  g_free(found);
  return path;
}

bool ip(const std::vector<std::string>& args) {
  static const std::string tool = ipTool();
  std::vector<const char*> argv{tool.c_str()};
  for (auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                    GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, nullptr,
                    nullptr, &status, nullptr))
    return false;
  return g_spawn_check_wait_status(status, nullptr);
}

// The network as the client sees it: a default route; gone, the stand-in
// server's address is unreachable too.
void network(bool up, const std::string& server) {
  if (up) {
    ip({"route", "del", "unreachable", server + "/32", "table", "local"});
    ip({"route", "add", "default", "dev", "lo"});
  } else {
    ip({"route", "del", "default"});
    ip({"route", "add", "unreachable", server + "/32", "table", "local"});
  }
}

struct Connected {
  Connected() {
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    // Never the machine's own system bus.
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), TRUE);
    prefs.setString("auth_token", "bench-token");
    prefs.setString("me_cache", R"({"status":"active","subscription_url":"https://m1.localhost/sub/b"})");
    prefs.setStringList("servers_cache", {core.link()});
    state = std::make_unique<AppState>(api, prefs, std::make_unique<LinuxTunEngine>(options));
    state->watchSystem();
    test::runTask(state->startVpn(), 60000);
  }
  ~Connected() {
    test::runTask(state->stopVpn(), 20000);
    state.reset();
  }
  bool ok() const { return state->status == VpnStatus::connected; }
  std::string proxy() const { return "127.0.0.1:" + std::to_string(options.httpPort); }

  test::StandInCore core;
  test::DesktopSandbox sandbox;
  EngineOptions options = test::standInOptions(core, sandbox);
  test::TempDir dir;
  PrefStore prefs{dir.file("prefs.json")};
  ApiClient api{prefs, EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, test::freePort(), ""}};
  std::unique_ptr<AppState> state;
};

// One request through the proxy port after another until one comes back.
Task<void> untilTraffic(std::string proxy, std::vector<ProbeTarget> targets) {
  for (;;) {
    const bool through = co_await probeInternet(proxy, 1000, targets);
    if (through) co_return;
    co_await sleep(10);
  }
}

// Arg 0: the tunnel outlived the outage; arg 1: its core ended meanwhile.
void BM_NetworkBackToTraffic(benchmark::State& state) {
  Connected c;
  if (!c.core.ok() || !c.ok()) {
    state.SkipWithError(c.core.ok() ? c.state->lastError.value_or("not connected").c_str() : c.core.error().c_str());
    return;
  }
  const bool coreEnds = state.range(0) == 1;
  auto* engine = static_cast<LinuxTunEngine*>(c.state->engine.get());
  for (auto _ : state) {
    state.PauseTiming();
    network(false, "127.0.0.2");
    test::spinUntil([&] { return c.state->status == VpnStatus::connecting; }, 10000);
    if (coreEnds) {
      kill(engine->corePid(), SIGKILL);
      test::spinUntil([&] { return engine->status() != VpnStatus::connected; }, 10000);
    }
    state.ResumeTiming();
    network(true, "127.0.0.2");
    test::runTask(untilTraffic(c.proxy(), c.options.probeTargets), 30000);
    state.PauseTiming();
    if (!test::spinUntil([&] { return c.state->status == VpnStatus::connected; }, 30000)) {
      state.SkipWithError(c.state->lastError.value_or("not connected again").c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.SetLabel(coreEnds ? "core ended while away" : "tunnel kept");
}
BENCHMARK(BM_NetworkBackToTraffic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The core alone, on the document the engine writes: start to open port.
void BM_RecoveryCoreStart(benchmark::State& state) {
  test::StandInCore core;
  test::DesktopSandbox sandbox;
  EngineOptions options = test::standInOptions(core, sandbox);
  if (!core.ok()) {
    state.SkipWithError(core.error().c_str());
    return;
  }
  test::TempDir copy;
  const std::string config = copy.file("config.json");
  {
    LinuxTunEngine engine(options);
    test::runTask(engine.connect(core.link(), true, {}), 60000);
    test::writeFile(config, test::readFile(engine.configPath()));
    test::runTask(engine.disconnect(), 20000);
  }
  const std::string xray = core.coreDir() + "/xray";
  gchar** env = g_environ_setenv(g_get_environ(), "XRAY_LOCATION_ASSET", core.coreDir().c_str(), TRUE);
  for (auto _ : state) {
    const gchar* argv[] = {xray.c_str(), "run", "-c", config.c_str(), nullptr};
    GPid pid = 0;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), env,
                       GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid, nullptr)) {
      state.SkipWithError("the core did not start");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!test::portOpen(options.httpPort) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      usleep(1000);
    const bool open = test::portOpen(options.httpPort);
    state.PauseTiming();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    while (test::portOpen(options.httpPort)) usleep(1000);
    state.ResumeTiming();
    if (!open) {
      state.SkipWithError("the core did not open its port");
      break;
    }
  }
  g_strfreev(env);
}
BENCHMARK(BM_RecoveryCoreStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  if (!g_getenv(quorvel::kNamespaceMark)) {
    std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("--map-root-user"),
                            const_cast<char*>("--net"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    g_setenv(quorvel::kNamespaceMark, "1", TRUE);
    execvp("unshare", args.data());
    std::perror("unshare");
    return 1;
  }
  quorvel::ip({"link", "set", "lo", "up"});
  quorvel::ip({"route", "add", "default", "dev", "lo"});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
