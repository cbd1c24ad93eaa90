// Two windows of the program at once: each its own store, client and state
// over the same settings file, as two processes would have. What one writes
// the other reads; a sign-out in either signs both out.
#include <gmock/gmock.h>

#include "controller_harness.h"
#include "runtime/async.h"

namespace quorvel {
namespace {

using test::ScriptedEngine;
using ::testing::ElementsAre;

const std::string kFrankfurt = test::realityLink("🇩🇪 Франкфурт", 9);

struct Window {
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AppState> state;
  ScriptedEngine* engine = nullptr;
  int announcements = 0;
  Subscription listening;
};

class TwoWindowsTest : public test::ControllerTestBase {
 public:
  void SetUp() override {
    cacheAccount();
    cacheServers({kFrankfurt});
    prefs->flush();
    for (auto* w : {&first, &second}) {
      w->prefs = std::make_unique<PrefStore>(prefs->path());
      w->prefs->follow();
      w->api = std::make_unique<ApiClient>(*w->prefs, apiConfig);
      auto engine = std::make_unique<ScriptedEngine>();
      w->engine = engine.get();
      w->state = std::make_unique<AppState>(*w->api, *w->prefs, std::move(engine));
      w->listening = w->state->addListener([w] { ++w->announcements; });
    }
  }
  void TearDown() override {
    for (auto* w : {&first, &second}) w->state.reset();
    test::spinFor(200);
  }

  Window first, second;
};

TEST_F(TwoWindowsTest, ARouteChosenInOneWindowIsShownAndUsedInTheOther) {
  test::run(first.state->startVpn());
  ASSERT_EQ(first.state->status, VpnStatus::connected);
  first.state->setTourDone();
  int before = first.announcements;

  test::run(second.state->setRouteMode(RouteMode::off));
  ASSERT_TRUE(test::spinUntil([&] { return first.state->routeMode() == RouteMode::off; }));
  EXPECT_GT(first.announcements, before) << "the other window's pages are rebuilt";
  // The connected window takes the route up for its tunnel.
  ASSERT_TRUE(test::spinUntil([&] { return first.engine->bypassRuSeen.size() == 2; }));
  EXPECT_THAT(first.engine->bypassRuSeen, ElementsAre(true, false));
  EXPECT_TRUE(test::spinUntil([&] { return first.state->status == VpnStatus::connected; }));
  // And the second window did not undo the first one's write.
  EXPECT_TRUE(second.state->tourDone());
  first.prefs->flush();
  EXPECT_TRUE(PrefStore(prefs->path()).getBool("tour_done_v2").value_or(false));
  EXPECT_EQ(second.engine->count("connect " + kFrankfurt), 0) << "the idle window stays idle";
}

TEST_F(TwoWindowsTest, ASignOutInEitherWindowSignsBothOut) {
  for (bool inFirst : {true, false}) {
    SCOPED_TRACE(inFirst ? "signed out in the connected window" : "signed out in the other window");
    // A sign-out forgets the account's servers; what a sign-in stores.
    cacheServers({kFrankfurt});
    cacheAccount();
    Window& connected = first;
    Window& out = inFirst ? first : second;
    Window& other = inFirst ? second : first;
    ASSERT_TRUE(test::spinUntil([&] { return first.state->isAuthorized() && second.state->isAuthorized(); }));
    test::run(connected.state->startVpn());
    ASSERT_EQ(connected.state->status, VpnStatus::connected);

    test::run(out.state->logout());
    ASSERT_TRUE(test::spinUntil([&] { return !other.state->isAuthorized(); }));
    EXPECT_TRUE(test::spinUntil([&] { return !other.state->account; }));
    EXPECT_TRUE(test::spinUntil([&] { return connected.state->status == VpnStatus::disconnected; }));
    EXPECT_EQ(connected.engine->status(), VpnStatus::disconnected);
    // Nothing writes the token back afterwards.
    test::run(other.state->setWhitelistMode(true));
    test::run(other.state->setWhitelistMode(false));
    for (auto* w : {&first, &second}) w->prefs->flush();
    EXPECT_FALSE(PrefStore(prefs->path()).contains("auth_token"));
    EXPECT_FALSE(PrefStore(prefs->path()).contains("me_cache"));
    EXPECT_FALSE(PrefStore(prefs->path()).contains("servers_cache"));
    EXPECT_TRUE(other.state->servers.empty());
  }
}

TEST_F(TwoWindowsTest, ASignInInOneWindowReachesTheOther) {
  test::run(first.state->logout());
  ASSERT_TRUE(test::spinUntil([&] { return !second.state->isAuthorized(); }));
  // What a sign-in stores, written by the first window's store.
  first.prefs->setString("me_cache", R"({"status":"active","subscription_url":"https://m1.localhost/sub/test","email":"c@d.localhost"})");
  first.prefs->setString("auth_token", "token-2");
  ASSERT_TRUE(test::spinUntil([&] { return second.state->isAuthorized(); }));
  ASSERT_TRUE(test::spinUntil([&] { return second.state->account.has_value(); }));
  EXPECT_EQ(second.state->account->email, "c@d.localhost");
  // The servers the signing-in window fetched come after its token.
  ASSERT_TRUE(second.state->servers.empty());
  first.prefs->setStringList("servers_cache", {kFrankfurt});
  ASSERT_TRUE(test::spinUntil([&] { return !second.state->servers.empty(); }));
  EXPECT_EQ(second.state->servers.front().url, kFrankfurt);
}

}  // namespace
}  // namespace quorvel
