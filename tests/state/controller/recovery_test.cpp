// Sleep, wake and network changes while connected, through a scripted
// engine: what the person sees, and which tunnel calls the client makes. The
// same cases against the real program, bus and network are in tests/e2e.
#include <gmock/gmock.h>

#include <functional>

#include "controller_harness.h"
#include "runtime/async.h"

namespace quorvel {
namespace {

using test::ScriptedEngine;
using ::testing::ElementsAreArray;

// Both servers are cached in SetUp with Frankfurt first, and every expected connect call names
// Frankfurt.
const std::string kFrankfurt = test::realityLink("🇩🇪 Франкфурт", 9);
const std::string kHelsinki = test::realityLink("🇫🇮 Хельсинки", 10);
// This is the lastError expected when a recovery ends disconnected; TEST_P compares it whole as an
// std::optional, so any other wording fails.
constexpr const char* kConnectFailed = "Не удалось подключиться — нажмите ещё раз";

class Recovery;

// Each case pairs a script with what TEST_P checks afterwards: the final status and error, the
// recorded tunnel calls in order, the folded status sequence, and the drop count.
struct RecoveryCase {
  const char* name;
  // Runs once the client is connected through Frankfurt.
  std::function<void(Recovery&)> script;
  VpnStatus status;
  std::optional<std::string> lastError;
  std::vector<std::string> tunnelCalls;
  // Visible statuses after the connected one, repeats folded.
  std::vector<VpnStatus> shown;
  // This counts the onDroppedByItself announcements; it defaults to 0, so only the cases that end
  // in a failed connect list it.
  int dropsShown = 0;
};

// Printing only the name keeps gtest from dumping the std::function and vectors as raw bytes in
// failure messages.
void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

class Recovery : public test::ControllerTestBase, public ::testing::WithParamInterface<RecoveryCase> {
 public:
  // The order matters here: servers are cached before AppState is built, timings are set before
  // startVpn, and the listeners are added only after the connect, so the connect itself is not
  // recorded.
  void SetUp() override {
    cacheAccount();
    cacheServers({kFrankfurt, kHelsinki});
    auto owned = std::make_unique<ScriptedEngine>();
    engine = owned.get();
    state = std::make_unique<AppState>(*api, *prefs, std::move(owned));
    auto& t = AppStateTestAccess::timings(*state);
    // At 1500 ms the network limit runs out inside until's 5000 ms in the long-outage case, but
    // not within the 50 + 600 ms of StopWhileWaiting or the 100 ms of the short outage.
    t.networkWaitMs = 1500;
    t.syncIntervalMs = 60000;  // keeps the recorded calls to the cases' own
    test::run(state->startVpn());
    ASSERT_EQ(state->status, VpnStatus::connected);
    // Helsinki now measures better: a reconnect must still take Frankfurt.
    state->pings[kHelsinki] = 5;
    state->pings[kFrankfurt] = 80;
    // Clearing here leaves only the calls made by each case's script for TEST_P to compare.
    engine->calls.clear();
    shown = {state->status};
    // Repeats are folded, so a sequence of connected, connecting, connecting, connected is
    // recorded as connected, connecting, connected.
    watching = state->addListener([this] {
      if (shown.empty() || shown.back() != state->status) shown.push_back(state->status);
    });
    dropping = state->onDroppedByItself([this] { ++drops; });
  }
  void TearDown() override {
    // The status listener is emptied before the state is destroyed; spinFor then lets loop work
    // still queued by the state run out before the next case.
    watching = {};
    state.reset();
    test::spinFor(200);
  }

  void sleepAndWake() {
    AppStateTestAccess::hearSleep(*state, true);
    AppStateTestAccess::hearSleep(*state, false);
  }
  void network(bool available) { AppStateTestAccess::hearNetwork(*state, available); }
  // This returns true only if the controller has no busy work after the spin; inside until it
  // makes success need both the condition and a settled controller.
  bool quietFor(unsigned ms) {
    test::spinFor(ms);
    return AppStateTestAccess::busy(*state) == 0;
  }
  // Every wait in the cases is capped at 5000 ms.
  bool until(const std::function<bool()>& done) { return test::spinUntil(done, 5000); }

  std::unique_ptr<AppState> state;
  ScriptedEngine* engine = nullptr;
  Subscription watching;
  Subscription dropping;
  std::vector<VpnStatus> shown;
  int drops = 0;
};

using S = VpnStatus;

const RecoveryCase kCases[] = {
    {"WakeWithTrafficFlowingChangesNothing",
     [](Recovery& t) {
       t.sleepAndWake();
       ASSERT_TRUE(t.until([&] { return t.engine->count("carriesTraffic") == 1; }));
       // This gives an unwanted reconnect 300 ms to show up in the recorded calls, which must stay
       // empty.
       t.quietFor(300);
     },
     S::connected, std::nullopt, {}, {}},
    {"WakeWithoutTrafficReconnectsThroughTheSameServer",
     [](Recovery& t) {
       // With no traffic the wake must rebuild the tunnel, and the expected calls name Frankfurt
       // despite Helsinki's better ping.
       t.engine->traffic = false;
       t.sleepAndWake();
       ASSERT_TRUE(t.until([&] { return t.engine->count("connect " + kFrankfurt) == 1 && t.quietFor(100); }));
     },
     S::connected, std::nullopt, {"disconnect", "connect " + kFrankfurt}, {S::connecting, S::connected}},
    {"NetworkChangeWithTrafficFlowingChangesNothing",
     [](Recovery& t) {
       t.network(true);
       ASSERT_TRUE(t.until([&] { return t.engine->count("carriesTraffic") == 1; }));
       t.quietFor(300);
     },
     S::connected, std::nullopt, {}, {}},
    {"NetworkGoneThenBackWaitsAndKeepsTheTunnel",
     [](Recovery& t) {
       t.network(false);
       t.quietFor(100);
       EXPECT_EQ(t.state->status, S::connecting);
       // While the network is gone the traffic check is not run, and a return within the limit
       // brings back connected with no tunnel calls at all.
       EXPECT_EQ(t.engine->count("carriesTraffic"), 0) << "nothing is tried without a network";
       t.network(true);
       ASSERT_TRUE(t.until([&] { return t.state->status == S::connected; }));
     },
     S::connected, std::nullopt, {}, {S::connecting, S::connected}},
    {"NetworkGoneLongerThanTheLimitEndsAsAFailedConnect",
     [](Recovery& t) {
       t.network(false);
       ASSERT_TRUE(t.until([&] { return t.state->status == S::disconnected && t.quietFor(100); }));
       // The network returns after the failure, and the 300 ms wait shows that this starts no new
       // connect: the calls stay a single disconnect.
       t.network(true);
       t.quietFor(300);
     },
     S::disconnected, kConnectFailed, {"disconnect"}, {S::connecting, S::disconnected}, 1},
    {"StopWhileWaitingForTheNetworkWins",
     [](Recovery& t) {
       t.network(false);
       t.quietFor(50);
       // The stop lands 50 ms into the wait; the network's return 600 ms before the limit must not
       // reconnect, and no drop is counted.
       test::run(t.state->stopVpn());
       t.network(true);
       t.quietFor(600);
     },
     S::disconnected, std::nullopt, {"disconnect"}, {S::connecting, S::disconnected}},
    {"ReconnectThatLostTheNetworkTriesAgainOnceItIsBack",
     [](Recovery& t) {
       t.engine->traffic = false;
       // In manual mode the connect stays pending until the test fails or finishes it, so the
       // network can be lost mid-connect.
       t.engine->connectMode = ScriptedEngine::Mode::manual;
       t.sleepAndWake();
       ASSERT_TRUE(t.until([&] { return t.engine->pendingConnects() == 1; }));
       t.network(false);
       t.engine->failConnect("Ядро не ответило");
       t.quietFor(100);
       EXPECT_EQ(t.state->status, S::connecting) << "waits for the network instead of giving up";
       t.network(true);
       // Once the network is back a second disconnect and connect are made, and they are finished
       // by hand.
       ASSERT_TRUE(t.until([&] { return t.engine->pendingConnects() == 1; }));
       t.engine->finishConnect();
       ASSERT_TRUE(t.until([&] { return t.state->status == S::connected && t.quietFor(50); }));
     },
     S::connected,
     std::nullopt,
     {"disconnect", "connect " + kFrankfurt, "disconnect", "connect " + kFrankfurt},
     {S::connecting, S::connected}},
    {"FailedReconnectShowsTheConnectFailure",
     [](Recovery& t) {
       t.engine->traffic = false;
       // In fail mode each connect fails, and the expected calls end in two disconnects with one
       // drop shown.
       t.engine->connectMode = ScriptedEngine::Mode::fail;
       t.sleepAndWake();
       ASSERT_TRUE(t.until([&] { return t.state->status == S::disconnected && t.quietFor(100); }));
     },
     S::disconnected, kConnectFailed, {"disconnect", "connect " + kFrankfurt, "disconnect", "disconnect"},
     {S::connecting, S::disconnected}, 1},
};

TEST_P(Recovery, Case) {
  const RecoveryCase& c = GetParam();
  // An ASSERT inside the script returns only from the lambda, so the checks below still run and
  // report the state it stopped in.
  c.script(*this);
  EXPECT_EQ(state->status, c.status);
  EXPECT_EQ(state->lastError, c.lastError);
  EXPECT_THAT(engine->tunnelCalls(), ElementsAreArray(c.tunnelCalls));
  // This starts with connected because SetUp seeds shown with it.
  std::vector<VpnStatus> expected{VpnStatus::connected};
  expected.insert(expected.end(), c.shown.begin(), c.shown.end());
  EXPECT_THAT(shown, ElementsAreArray(expected));
  EXPECT_EQ(drops, c.dropsShown);
}

// gtest takes each case's name as the test's suffix, so names must stay unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Recovery, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing to keep: events while disconnected change nothing.
class RecoveryIdle : public test::ControllerTestBase {};

TEST_F(RecoveryIdle, EventsWhileDisconnectedTouchNothing) {
  cacheAccount();
  auto owned = std::make_unique<ScriptedEngine>();
  ScriptedEngine* engine = owned.get();
  AppState state(*api, *prefs, std::move(owned));
  // The calls are cleared after construction, so anything the constructor does is not counted;
  // only the four events and the 300 ms after them are.
  engine->calls.clear();
  AppStateTestAccess::hearSleep(state, true);
  AppStateTestAccess::hearSleep(state, false);
  AppStateTestAccess::hearNetwork(state, false);
  AppStateTestAccess::hearNetwork(state, true);
  test::spinFor(300);
  EXPECT_EQ(state.status, VpnStatus::disconnected);
  EXPECT_TRUE(engine->calls.empty());
}

}  // namespace
}  // namespace quorvel
