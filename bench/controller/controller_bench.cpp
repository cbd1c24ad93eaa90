// Controller timings. Goals: choosing the candidates among 1 000 servers costs
// well under a frame (a page may ask for it on every rebuild); from startVpn
// to `connected` against the stand-in core the client adds at most 150 ms to
// what the core itself needs to open its port (compare BM_StartVpnToConnected
// with BM_CoreStartToPortOpen; BM_EngineConnect shows the engine's share).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <glib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "api/client.h"
#include "api/documents.h"
#include "api/endpoints.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/core_engine_options.h"
#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "support/scripted_engine.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {

struct AppStateTestAccess {
  static std::vector<VpnServer> candidates(const AppState& s) { return s.candidates(); }
  static std::vector<VpnServer> rank(const AppState& s, const std::vector<VpnServer>& list) { return s.rank(list); }
};

namespace {

const std::vector<std::string> kMirrors{"m1.localhost", "m2.localhost", "m3.localhost"};

// Nothing listens on the API port: background refreshes fail at once.
struct Offline {
  Offline() {
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
  }
  test::TempDir dir;
  PrefStore prefs{dir.file("prefs.json")};
  ApiClient api{prefs, EndpointConfig{kMirrors, test::freePort(), ""}};
};

std::string link(int i, const std::string& kind) {
  std::string place = "place-" + std::to_string(i % 300);
  std::string host = "n" + std::to_string(i) + ".nodes.localhost";
  if (kind == "xhttp")
    return "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@" + host +
           ":443?security=reality&sni=a.localhost&type=xhttp&path=%2Fx#" + place;
  if (kind == "two-hop")
    return "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@" + host + ":443?security=reality&sni=a.localhost#Москва › " +
           place;
  return "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@" + host + ":443?security=reality&sni=a.localhost&type=tcp#" +
         place;
}

// 1 000 servers: mostly Reality, some XHTTP twins and two-hop servers; most
// measured, loads for most hosts.
void fill(AppState& s) {
  std::mt19937 rng(7);
  for (int i = 0; i < 1000; ++i) {
    std::string kind = i % 10 == 3 ? "xhttp" : i % 10 == 7 ? "two-hop" : "reality";
    auto server = *VpnServer::tryParse(link(i, kind));
    if (i % 5 != 0) s.pings[server.url] = int(rng() % 400 + 10);
    if (i % 4 != 0) s.loads[server.host] = double(rng() % 100) / 100.0;
    s.servers.push_back(server);
  }
}

void BM_Candidates(benchmark::State& state) {
  Offline env;
  AppState s(env.api, env.prefs, std::make_unique<test::ScriptedEngine>());
  fill(s);
  const int mode = int(state.range(0));
  if (mode == 1) env.prefs.setString("selected_server", s.servers[500].url);
  if (mode == 2) env.prefs.setBool("whitelist_mode", true);
  for (auto _ : state) benchmark::DoNotOptimize(AppStateTestAccess::candidates(s));
  state.SetLabel(mode == 0 ? "automatic" : mode == 1 ? "selected" : "whitelist");
}
BENCHMARK(BM_Candidates)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What a fresh subscription costs before the automatic choice can use it:
// the Base64 body of 10 000 links decoded and split, every link parsed, and
// the servers ranked by the measurements already there.
void BM_SubscriptionToRanking(benchmark::State& state) {
  Offline env;
  AppState s(env.api, env.prefs, std::make_unique<test::ScriptedEngine>());
  const int count = int(state.range(0));
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string kind = i % 10 == 3 ? "xhttp" : i % 10 == 7 ? "two-hop" : "reality";
    text += link(i, kind) + "\n";
  }
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  const std::string body = encoded;
  g_free(encoded);
  std::mt19937 rng(7);
  for (const auto& line : readSubscription(body)) {
    auto server = *VpnServer::tryParse(line);
    if (rng() % 5 != 0) s.pings[server.url] = int(rng() % 400 + 10);
    if (rng() % 4 != 0) s.loads[server.host] = double(rng() % 100) / 100.0;
  }
  for (auto _ : state) {
    std::vector<VpnServer> servers;
    for (const auto& line : readSubscription(body))
      if (auto server = VpnServer::tryParse(line)) servers.push_back(std::move(*server));
    if (int(servers.size()) != count) state.SkipWithError("links lost");
    s.servers = std::move(servers);
    benchmark::DoNotOptimize(AppStateTestAccess::candidates(s));
  }
}
BENCHMARK(BM_SubscriptionToRanking)->Arg(10000)->Unit(benchmark::kMillisecond);

// A large account while pings arrive: one result, then the server the home
// page shows. The ranking is kept, so this does not grow with the list.
std::vector<VpnServer> manyServers(AppState& s, int count) {
  std::vector<VpnServer> servers;
  for (int i = 0; i < count; ++i) {
    std::string kind = i % 10 == 3 ? "xhttp" : i % 10 == 7 ? "two-hop" : "reality";
    servers.push_back(*VpnServer::tryParse(link(i, kind)));
    if (i % 4 != 0) s.loads[servers.back().host] = double(i * 37 % 100) / 100.0;
  }
  s.setServers(servers);
  std::mt19937 rng(7);
  for (auto& server : servers)
    if (rng() % 5 != 0) s.setPing(server.url, int(rng() % 400 + 10));
  return servers;
}

void BM_ActiveServerAfterOnePing(benchmark::State& state) {
  Offline env;
  AppState s(env.api, env.prefs, std::make_unique<test::ScriptedEngine>());
  auto servers = manyServers(s, int(state.range(0)));
  std::mt19937 rng(11);
  for (auto _ : state) {
    s.setPing(servers[rng() % servers.size()].url, int(rng() % 400 + 10));
    benchmark::DoNotOptimize(s.activeServer());
  }
}
BENCHMARK(BM_ActiveServerAfterOnePing)->Arg(1000)->Arg(15000)->Unit(benchmark::kMicrosecond);

// The same answer found by ranking the whole group afresh, as every call
// did before the ranking was kept.
void BM_ActiveServerByFreshRanking(benchmark::State& state) {
  Offline env;
  AppState s(env.api, env.prefs, std::make_unique<test::ScriptedEngine>());
  manyServers(s, int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(AppStateTestAccess::rank(s, s.mainServers()).front());
}
BENCHMARK(BM_ActiveServerByFreshRanking)->Arg(1000)->Arg(15000)->Unit(benchmark::kMicrosecond);

struct CoreSetup {
  test::StandInCore core;
  test::DesktopSandbox sandbox;
  EngineOptions options = test::standInOptions(core, sandbox);
};

void BM_StartVpnToConnected(benchmark::State& state) {
  CoreSetup setup;
  if (!setup.core.ok()) {
    state.SkipWithError(setup.core.error().c_str());
    return;
  }
  Offline env;
  env.prefs.setString("auth_token", "bench-token");
  env.prefs.setString("me_cache", R"({"status":"active","subscription_url":"https://m1.localhost/sub/b"})");
  env.prefs.setStringList("servers_cache", {setup.core.link()});
  AppState s(env.api, env.prefs, std::make_unique<LinuxTunEngine>(setup.options));
  for (auto _ : state) {
    test::runTask(s.startVpn(), 60000);
    if (s.status != VpnStatus::connected) {
      state.SkipWithError(s.lastError.value_or("not connected").c_str());
      break;
    }
    state.PauseTiming();
    test::runTask(s.stopVpn(), 20000);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartVpnToConnected)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_EngineConnect(benchmark::State& state) {
  CoreSetup setup;
  if (!setup.core.ok()) {
    state.SkipWithError(setup.core.error().c_str());
    return;
  }
  LinuxTunEngine engine(setup.options);
  for (auto _ : state) {
    test::runTask(engine.connect(setup.core.link(), true, {}), 60000);
    state.PauseTiming();
    test::runTask(engine.disconnect(), 20000);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EngineConnect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The core alone: the launcher started on the engine's own configuration
// document, until its HTTP port accepts connections.
void BM_CoreStartToPortOpen(benchmark::State& state) {
  CoreSetup setup;
  if (!setup.core.ok()) {
    state.SkipWithError(setup.core.error().c_str());
    return;
  }
  // One connect writes the document the engine would use; a copy is kept,
  // as the engine removes its own when it disconnects.
  test::TempDir copy;
  const std::string config = copy.file("config.json");
  {
    LinuxTunEngine engine(setup.options);
    test::runTask(engine.connect(setup.core.link(), true, {}), 60000);
    test::writeFile(config, test::readFile(engine.configPath()));
    test::runTask(engine.disconnect(), 20000);
  }
  const std::string xray = setup.core.coreDir() + "/xray";
  const int port = setup.options.httpPort;
  gchar** env = g_environ_setenv(g_get_environ(), "XRAY_LOCATION_ASSET", setup.core.coreDir().c_str(), TRUE);
  for (auto _ : state) {
    const gchar* argv[] = {xray.c_str(), "run", "-c", config.c_str(), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), env,
                       GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid, &error)) {
      state.SkipWithError(error->message);
      g_error_free(error);
      break;
    }
    auto start = std::chrono::steady_clock::now();
    while (!test::portOpen(port) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) usleep(1000);
    if (!test::portOpen(port)) {
      state.SkipWithError("the core did not open its port");
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      break;
    }
    state.PauseTiming();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    while (test::portOpen(port)) usleep(1000);
    state.ResumeTiming();
  }
  g_strfreev(env);
}
BENCHMARK(BM_CoreStartToPortOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
