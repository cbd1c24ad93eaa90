// The full tunnel: a real core, and stand-ins for systemctl and pgrep that
// answer like the real ones for a tunnel service that is absent, comes up,
// never comes up, or dies.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "build_config.h"
#include "runtime/async.h"
#include "engine_test_support.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {
namespace {

using test::StatusLog;

// The exact lines the fake systemctl and pgrep append to the calls log; pgrep lines end with its
// result, hit or miss.
const std::string kCat = "systemctl cat quorvel-tun.service";
const std::string kStart = "systemctl start --no-ask-password quorvel-tun.service";
const std::string kStop = "systemctl stop --no-ask-password quorvel-tun.service";
const std::string kHit = "pgrep -f /opt/quorvel/sing-box/sing-box -> hit";
const std::string kMiss = "pgrep -f /opt/quorvel/sing-box/sing-box -> miss";

// The expected text names the first entry of the ';'-separated mirror list. With no ';', find
// gives npos and substr keeps the whole string.
std::string serviceMissingText() {
  std::string mirrors = build::kMirrors;
  return "Полный туннель не установлен — работает системный прокси, и часть программ идёт мимо VPN. Установите пакет "
         ".deb с " +
         mirrors.substr(0, mirrors.find(';')) + ".";
}

size_t countOf(const std::vector<std::string>& calls, const std::string& line) {
  return size_t(std::count(calls.begin(), calls.end(), line));
}

// `from` is clamped to the size so that a start past the end gives -1 rather than an invalid
// iterator.
long indexOf(const std::vector<std::string>& calls, const std::string& line, size_t from = 0) {
  auto it = std::find(calls.begin() + long(std::min(from, calls.size())), calls.end(), line);
  return it == calls.end() ? -1 : long(it - calls.begin());
}

// TearDown disconnects an engine whose core is still running. The members are destroyed in reverse
// order, so the engine goes before the core and the sandbox it uses.
class Tunnel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(core.ok()) << core.error(); }
  void TearDown() override {
    if (engine && engine->corePid()) run(engine->disconnect());
  }
  // A 40 s default watchdog, larger than any tunnel start limit set in these tests except the 15 s
  // one, which passes 60 s.
  static void run(Task<void> t, unsigned watchdogMs = 40000) { test::runTask(std::move(t), watchdogMs); }

  // The same ports every time: the proxy settings are ours only on them.
  EngineOptions options() {
    // Built once per test and cached, so every engine in a test, including the one in
    // proxyWasManual, uses the same ports. The 1.5 s start limit and the 300 ms watchdog interval
    // keep the tests short.
    if (!chosen) {
      chosen = test::standInOptions(core, sandbox);
      chosen->tunStartLimitMs = 1500;
      chosen->watchdogIntervalMs = 300;
    }
    return *chosen;
  }
  LinuxTunEngine& make(EngineOptions o) {
    engine = std::make_unique<LinuxTunEngine>(std::move(o));
    return *engine;
  }
  std::string handoff(const std::string& name) const { return sandbox.path("handoff") + "/" + name; }
  bool exists(const std::string& name) const { return g_file_test(handoff(name).c_str(), G_FILE_TEST_EXISTS); }
  // The handoff folder is made only by tests that want it; the engine must not create it.
  void makeHandoff() { g_mkdir_with_parents(sandbox.path("handoff").c_str(), 0700); }
  // Puts the desktop proxy on, so that switching it off can be seen.
  void proxyWasManual() {
    // A separate plain engine turns the proxy on, so the tunnel engine under test can be seen
    // turning it off.
    LinuxVpnEngine plain(options());
    run(plain.setSystemProxy(true));
    ASSERT_EQ(mode(), "'manual'");
  }
  std::string mode() const { return sandbox.gsettingsGet("org.gnome.system.proxy", "mode"); }
  // "systemctl start" takes 1.5 s, and says when it begins.
  void slowStart() {
    // The current systemctl script is copied before addScript replaces it. The wrapper then logs
    // the start, sleeps, and execs the copy instead of itself.
    std::string real = sandbox.binDir() + "/systemctl-stand-in";
    test::writeFile(real, test::readFile(sandbox.binDir() + "/systemctl"), true);
    sandbox.addScript("systemctl", "if [ \"$1\" = start ]; then echo 'systemctl start begins' >> '" +
                                        sandbox.callsLog() + "'; sleep 1.5; fi\nexec '" + real + "' \"$@\"\n");
  }

  test::DesktopSandbox sandbox;
  test::StandInCore core;
  std::unique_ptr<LinuxTunEngine> engine;
  // Empty until options() is first called.
  std::optional<EngineOptions> chosen;
};

// Without the service only `systemctl cat` runs. The connect still ends connected, through the
// system proxy, with a warning in lastError. No handoff file is written, while the apps and the
// link are still kept.
TEST_F(Tunnel, ServiceAbsentUsesTheSystemProxyAndWritesNoFiles) {
  makeHandoff();
  auto& e = make(options());
  StatusLog log(e);
  run(e.connect(core.link(), false, {"firefox"}));
  EXPECT_EQ(log.settled(), (std::vector<std::string>{"connecting", "connected"}));
  EXPECT_EQ(e.lastError(), serviceMissingText());
  EXPECT_FALSE(e.tunUp());
  EXPECT_EQ(mode(), "'manual'");
  for (auto name : {"apps.json", "servers.json", "run", "stop"}) EXPECT_FALSE(exists(name)) << name;
  auto calls = sandbox.calls();
  EXPECT_EQ(calls, std::vector<std::string>{kCat}) << "nothing is started for a service that is not there";
  EXPECT_EQ(e.tunApps(), std::vector<std::string>{"firefox"});
  EXPECT_EQ(e.serverLink(), core.link());
}

TEST_F(Tunnel, TunnelUpHandsOverTheFilesAndSwitchesTheProxyOff) {
  makeHandoff();
  // A stale stop request that the connect has to remove.
  test::writeFile(handoff("stop"), "1");  // left by the last disconnect
  sandbox.setServiceInstalled(true);
  sandbox.setServiceComesUp(true);
  proxyWasManual();
  auto& e = make(options());
  StatusLog log(e);
  run(e.connect(core.link(), false, {"firefox", "Телеграм"}));
  EXPECT_EQ(log.settled(), (std::vector<std::string>{"connecting", "connected"}));
  EXPECT_TRUE(e.tunUp());
  EXPECT_FALSE(e.lastError().has_value()) << *e.lastError();
  EXPECT_EQ(test::readFile(handoff("apps.json")), "[\"firefox\",\"Телеграм\"]");
  // servers.json holds the link's server addresses as a JSON array; apps.json keeps the non-ASCII
  // app name as UTF-8.
  EXPECT_EQ(test::readFile(handoff("servers.json")), "[\"127.0.0.2\"]");
  EXPECT_EQ(test::readFile(handoff("run")), "1");
  EXPECT_FALSE(exists("stop")) << "the old stop request is removed before run is written";
  EXPECT_EQ(mode(), "'none'") << "the desktop proxy must not point at the core while the tunnel runs";

  auto calls = sandbox.calls();
  // The expected order is: cat, then a pgrep miss right after it (no tunnel from before), then
  // start, then a pgrep hit once the tunnel is up. No stop occurs.
  long cat = indexOf(calls, kCat), start = indexOf(calls, kStart);
  ASSERT_GE(cat, 0);
  ASSERT_GT(start, cat);
  EXPECT_EQ(indexOf(calls, kMiss, size_t(cat)), cat + 1) << "looks for a tunnel left from before";
  EXPECT_GT(indexOf(calls, kHit, size_t(start)), start);
  EXPECT_EQ(countOf(calls, kStop), 0u);

  // Calls and statuses are cleared so that only the disconnect's effects are checked.
  sandbox.clearCalls();
  log.clear();
  run(e.disconnect());
  EXPECT_FALSE(e.tunUp());
  EXPECT_FALSE(exists("run"));
  EXPECT_EQ(test::readFile(handoff("stop")), "1");
  EXPECT_EQ(countOf(sandbox.calls(), kStop), 1u);
  EXPECT_FALSE(sandbox.tunnelRunning());
  // The watchdog is gone with the tunnel: a stop we asked for is no loss.
  test::spinFor(1000);
  EXPECT_EQ(log.values(), std::vector<std::string>{"disconnected"});
  EXPECT_EQ(countOf(sandbox.calls(), kMiss), 0u);
}

// The service is installed but never comes up. After the 1.5 s limit the engine stays connected
// through the system proxy, with run removed, stop written, and the stop issued after the start.
TEST_F(Tunnel, TunnelThatNeverComesUpFallsBackToTheSystemProxy) {
  makeHandoff();
  sandbox.setServiceInstalled(true);
  auto& e = make(options());
  StatusLog log(e);
  run(e.connect(core.link(), true, {}));
  EXPECT_EQ(log.settled(), (std::vector<std::string>{"connecting", "connected"}));
  EXPECT_FALSE(e.tunUp());
  EXPECT_EQ(e.lastError(), "Не удалось поднять сетевой адаптер — работает системный прокси.");
  EXPECT_EQ(mode(), "'manual'");
  EXPECT_EQ(test::readFile(handoff("apps.json")), "[]");
  EXPECT_FALSE(exists("run"));
  EXPECT_EQ(test::readFile(handoff("stop")), "1");
  auto calls = sandbox.calls();
  EXPECT_GT(indexOf(calls, kStop), indexOf(calls, kStart));
}

// The default start limit applies here, hence the 60 s watchdog and the check that at least 15000
// ms passed.
TEST_F(Tunnel, TunnelThatNeverComesUpIsGivenFifteenSeconds) {
  sandbox.setServiceInstalled(true);
  auto o = options();
  o.tunStartLimitMs = EngineOptions{}.tunStartLimitMs;
  auto& e = make(o);
  gint64 start = g_get_monotonic_time();
  run(e.connect(core.link(), true, {}), 60000);
  // Not a speed goal: the wait must simply not end before its 15 seconds.
  EXPECT_GE((g_get_monotonic_time() - start) / 1000, 15000);
  EXPECT_EQ(e.lastError(), "Не удалось поднять сетевой адаптер — работает системный прокси.");
  EXPECT_EQ(e.status(), VpnStatus::connected);
}

// A running tunnel found by pgrep (hit) is stopped first. A miss must follow the stop, and only
// then comes the start.
TEST_F(Tunnel, ATunnelLeftFromBeforeIsStoppedBeforeTheNewStart) {
  makeHandoff();
  sandbox.setServiceInstalled(true);
  sandbox.setServiceComesUp(true);
  sandbox.setTunnelRunning(true);
  auto& e = make(options());
  run(e.connect(core.link(), false, {}));
  EXPECT_TRUE(e.tunUp());
  auto calls = sandbox.calls();
  long stop = indexOf(calls, kStop), start = indexOf(calls, kStart);
  ASSERT_GE(stop, 0);
  EXPECT_LT(stop, start);
  EXPECT_EQ(indexOf(calls, kHit), stop - 1);
  EXPECT_EQ(indexOf(calls, kMiss, size_t(stop)), stop + 1);
}

// Without the handoff folder the files cannot be written, yet the service is started once and the
// folder is still absent afterwards.
TEST_F(Tunnel, MissingHandoffFolderStillStartsTheService) {
  sandbox.setServiceInstalled(true);
  sandbox.setServiceComesUp(true);
  auto& e = make(options());
  run(e.connect(core.link(), false, {"firefox"}));
  EXPECT_TRUE(e.tunUp());
  EXPECT_FALSE(g_file_test(sandbox.path("handoff").c_str(), G_FILE_TEST_EXISTS)) << "the engine never creates it";
  EXPECT_EQ(countOf(sandbox.calls(), kStart), 1u);
}

TEST_F(Tunnel, WatchdogForgivesOneMissAndDisconnectsAfterTwo) {
  makeHandoff();
  sandbox.setServiceInstalled(true);
  sandbox.setServiceComesUp(true);
  auto& e = make(options());
  StatusLog log(e);
  run(e.connect(core.link(), false, {}));
  ASSERT_TRUE(e.tunUp());
  log.clear();

  auto missesSoFar = [&] { return countOf(sandbox.calls(), kMiss); };
  auto hitsSoFar = [&] { return countOf(sandbox.calls(), kHit); };
  // Miss, hit, miss: the hit resets the count, so nothing happens.
  for (int round = 0; round < 2; ++round) {
    size_t misses = missesSoFar();
    sandbox.setTunnelRunning(false);
    ASSERT_TRUE(test::spinUntil([&] { return missesSoFar() > misses; }));
    sandbox.setTunnelRunning(true);
    size_t hits = hitsSoFar();
    ASSERT_TRUE(test::spinUntil([&] { return hitsSoFar() > hits; }));
  }
  EXPECT_TRUE(e.tunUp());
  EXPECT_EQ(e.status(), VpnStatus::connected);
  EXPECT_TRUE(log.settled().empty());

  // Two misses in a row: the adapter is lost.
  sandbox.setTunnelRunning(false);
  ASSERT_TRUE(test::spinUntil([&] { return e.status() == VpnStatus::error; }));
  EXPECT_EQ(e.lastError(), "Сетевой адаптер VPN остановился — трафик мог пойти мимо VPN. Подключитесь ещё раз.");
  EXPECT_FALSE(e.tunUp());
  EXPECT_EQ(e.corePid(), 0);
  EXPECT_EQ(test::readFile(handoff("stop")), "1");
  // It stays an error: nothing watches a tunnel that is gone.
  test::spinFor(1000);
  EXPECT_EQ(e.status(), VpnStatus::error);
  // "disconnected" is published before "error", and nothing follows once the tunnel is gone.
  EXPECT_EQ(log.settled(), (std::vector<std::string>{"disconnected", "error"}));
}

// Startup cleanup runs cat and then pgrep, finds the old tunnel, and stops it. Switching off stops
// it a second time. It removes run, writes stop and resets the proxy.
TEST_F(Tunnel, CleanupAtLaunchStopsATunnelLeftRunning) {
  makeHandoff();
  sandbox.setServiceInstalled(true);
  sandbox.setTunnelRunning(true);
  test::writeFile(handoff("run"), "1");
  proxyWasManual();
  auto& e = make(options());
  run(e.cleanupAtLaunch());
  auto calls = sandbox.calls();
  EXPECT_EQ(calls.at(0), kCat);
  EXPECT_EQ(calls.at(1), kHit);
  EXPECT_EQ(countOf(calls, kStop), 2u) << "once for the old tunnel, once by switching off";
  EXPECT_FALSE(exists("run"));
  EXPECT_EQ(test::readFile(handoff("stop")), "1");
  EXPECT_FALSE(sandbox.tunnelRunning());
  EXPECT_EQ(mode(), "'none'");
}

// Without the service there is no pgrep, only cat and one stop; the proxy is still reset.
TEST_F(Tunnel, CleanupAtLaunchWithoutTheServiceOnlyResetsTheProxy) {
  proxyWasManual();
  auto& e = make(options());
  run(e.cleanupAtLaunch());
  auto calls = sandbox.calls();
  EXPECT_EQ(calls, (std::vector<std::string>{kCat, kStop})) << "the stop request fails quietly";
  EXPECT_EQ(mode(), "'none'");
}

// A dead link makes connect throw before the tunnel is started. The statuses go connecting, error,
// disconnected, and the tunnel still gets one stop and a stop file.
TEST_F(Tunnel, FailedConnectAlsoAsksTheTunnelToStop) {
  makeHandoff();
  sandbox.setServiceInstalled(true);
  auto& e = make(options());
  StatusLog log(e);
  bool failed = false;
  run([](LinuxTunEngine* e, std::string link, bool* failed) -> Task<void> {
    try {
      co_await e->connect(link, false, {});
    } catch (const std::exception&) {
      *failed = true;
    }
  }(&e, core.deadLink(), &failed));
  EXPECT_TRUE(failed);
  EXPECT_EQ(log.settled(), (std::vector<std::string>{"connecting", "error", "disconnected"}));
  EXPECT_EQ(countOf(sandbox.calls(), kStop), 1u);
  EXPECT_EQ(countOf(sandbox.calls(), kStart), 0u);
  EXPECT_EQ(test::readFile(handoff("stop")), "1");
}

// A disconnect (the exit's, or the one after a time-out) while the connect is
// still bringing the tunnel up: the connect must not go on to start or divert
// anything once the disconnect has run.
TEST_F(Tunnel, ADisconnectDuringTheTunnelStartLeavesNothingOn) {
  makeHandoff();
  sandbox.setServiceInstalled(true);
  sandbox.setServiceComesUp(true);
  slowStart();
  auto& e = make(options());
  bool done = false;
  // spawn lets connect run in the background. The test waits for the slow start to begin,
  // disconnects during the 1.5 s sleep, waits for the connect to end, then gives late effects 500
  // ms. Nothing may be left running, diverted or set to manual.
  spawn([](LinuxTunEngine* e, std::string link, bool* done) -> Task<void> {
    try {
      co_await e->connect(link, false, {});
    } catch (const std::exception&) {
    }
    *done = true;
  }(&e, core.link(), &done));
  ASSERT_TRUE(test::spinUntil([&] { return countOf(sandbox.calls(), "systemctl start begins") == 1; }, 20000));
  run(e.disconnect());
  ASSERT_TRUE(test::spinUntil([&] { return done; }, 20000));
  test::spinFor(500);
  EXPECT_EQ(e.status(), VpnStatus::disconnected);
  EXPECT_FALSE(e.tunUp());
  EXPECT_FALSE(sandbox.tunnelRunning()) << "the late start was not stopped";
  EXPECT_FALSE(exists("run"));
  EXPECT_NE(mode(), "'manual'");
  EXPECT_EQ(e.corePid(), 0);
}

}  // namespace
}  // namespace quorvel
