// The exit, or the 25-second limit, while the engine is still connecting: the
// connect that finishes late must leave neither the tunnel nor the proxy on.
// A real engine and core; the tunnel service's start takes 1.5 seconds.
#include <gmock/gmock.h>

#include "controller_harness.h"
#include "runtime/async.h"
#include "support/core_engine_options.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {
namespace {

// Exit handlers are kept rather than run, so the test can fire one while the engine's start is
// still sleeping; resume handlers are ignored.
struct HeldLifecycle : AppLifecycle {
  std::vector<std::function<Task<void>()>> exitHandlers;
  void onResume(std::function<void()>) override {}
  void onExitRequested(std::function<Task<void>()> handler) override { exitHandlers.push_back(std::move(handler)); }
};

enum class Interruption { exit, timeLimit };

class StaleConnect : public test::ControllerTestBase, public ::testing::WithParamInterface<Interruption> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core.ok()) << core.error();
    g_mkdir_with_parents(sandbox.path("handoff").c_str(), 0700);
    sandbox.setServiceInstalled(true);
    sandbox.setServiceComesUp(true);
    // The original systemctl is copied aside, and the wrapper execs it with all arguments after
    // logging "start" calls and sleeping 1.5 s, the line that startBegan looks for.
    std::string real = sandbox.binDir() + "/systemctl-stand-in";
    test::writeFile(real, test::readFile(sandbox.binDir() + "/systemctl"), true);
    sandbox.addScript("systemctl", "if [ \"$1\" = start ]; then echo 'systemctl start begins' >> '" +
                                       sandbox.callsLog() + "'; sleep 1.5; fi\nexec '" + real + "' \"$@\"\n");
    cacheAccount();
    cacheServers({core.link()});
    auto o = test::standInOptions(core, sandbox);
    // A 4000 ms limit is above the 1.5 s sleep, so the engine's own tunnel-start limit does not
    // cut the slow start short.
    o.tunStartLimitMs = 4000;
    auto owned = std::make_unique<LinuxTunEngine>(o);
    engine = owned.get();
    state = std::make_unique<AppState>(*api, *prefs, std::move(owned), &lifecycle);
  }
  void TearDown() override {
    // Disconnect is called only while a core process remains, to stop what a failing run left
    // behind.
    if (state && engine->corePid()) test::run(engine->disconnect());
    state.reset();
    test::spinFor(200);
  }
  bool startBegan() const {
    auto calls = sandbox.calls();
    return std::count(calls.begin(), calls.end(), "systemctl start begins") > 0;
  }

  test::DesktopSandbox sandbox;
  test::StandInCore core;
  HeldLifecycle lifecycle;
  LinuxTunEngine* engine = nullptr;
  std::unique_ptr<AppState> state;
};

TEST_P(StaleConnect, TheLateConnectLeavesNothingOn) {
  // 800 ms runs out during the 1.5 s systemctl start, so the time limit interrupts the connect.
  if (GetParam() == Interruption::timeLimit) AppStateTestAccess::timings(*state).tryServerMs = 800;
  bool done = false;
  // The start runs as a spawned task, so the test loop can interrupt it; done becomes true only
  // after startVpn returns.
  spawn([](AppState* s, bool* done) -> Task<void> {
    co_await s->startVpn();
    *done = true;
  }(state.get(), &done));
  ASSERT_TRUE(test::spinUntil([&] { return startBegan(); }, 20000)) << testing::PrintToString(sandbox.calls()) << state->lastError.value_or("") << (engine->coreLog().empty() ? "" : engine->coreLog().back());
  if (GetParam() == Interruption::exit) {
    ASSERT_EQ(lifecycle.exitHandlers.size(), 1u);
    // The exit handler runs while systemctl start is still sleeping.
    test::run(lifecycle.exitHandlers[0]());
  }
  ASSERT_TRUE(test::spinUntil([&] { return done; }, 30000));
  // Long enough for the slow start to finish and a connect to act on it.
  test::spinFor(2500);
  EXPECT_NE(engine->status(), VpnStatus::connected);
  EXPECT_FALSE(engine->tunUp());
  EXPECT_FALSE(sandbox.tunnelRunning());
  // The system proxy must not be left in manual mode by the late connect.
  EXPECT_NE(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");
  EXPECT_EQ(engine->corePid(), 0);
  EXPECT_EQ(state->status, VpnStatus::disconnected);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, StaleConnect, ::testing::Values(Interruption::exit, Interruption::timeLimit),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                           return info.param == Interruption::exit ? std::string("Exit") : std::string("TimeLimit");
                         });

}  // namespace
}  // namespace quorvel
