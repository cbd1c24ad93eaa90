// Stored settings of AppState and what its construction restores.
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/endpoints.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

// An engine that only counts calls: settings never need a real tunnel.
class QuietEngine : public VpnEngine {
 public:
  // These counters are read by the tests; connect and disconnect also set the status at once, so
  // no tunnel is needed.
  int connects = 0, disconnects = 0, cleanups = 0;
  Task<void> connect(std::string, bool, std::vector<std::string>) override {
    ++connects;
    setStatus(VpnStatus::connected);
    co_return;
  }
  Task<void> disconnect() override {
    ++disconnects;
    setStatus(VpnStatus::disconnected);
    co_return;
  }
  Task<void> cleanupAtLaunch() override {
    ++cleanups;
    co_return;
  }
};

// kWhitelist is the entry the tests treat as a whitelist server; the other two are ordinary
// servers.
const char* kReality = "vless://id@nl1.example:443?security=reality&sni=a.example&pbk=k#Нидерланды";
const char* kRealityDe = "vless://id@de1.example:443?security=reality&sni=a.example&pbk=k#Германия";
const char* kWhitelist = "vless://id@ru1.example:443?security=reality&sni=a.example&pbk=k#Москва › Нидерланды";

class AppStateSettings : public ::testing::Test {
 protected:
  // Sets QUORVEL_NO_KEYRING in this process before any state is built.
  void SetUp() override { g_setenv("QUORVEL_NO_KEYRING", "1", TRUE); }
  // engine keeps a raw pointer into the engine moved into the AppState, and it is valid only while
  // that state lives.
  std::unique_ptr<AppState> make() {
    auto e = std::make_unique<QuietEngine>();
    engine = e.get();
    // Loopback mirrors on a closed port: nothing here may reach a network.
    api = std::make_unique<ApiClient>(*prefs, EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, 9, ""});
    return std::make_unique<AppState>(*api, *prefs, std::move(e));
  }
  test::TempDir dir;
  // prefs is built after dir, in declaration order, so the temporary directory already exists.
  std::unique_ptr<PrefStore> prefs = std::make_unique<PrefStore>(dir.file("prefs.json"));
  std::unique_ptr<ApiClient> api;
  QuietEngine* engine = nullptr;
};

TEST_F(AppStateSettings, RouteModeWithTheLegacyFallback) {
  struct Case {
    const char* routeMode;  // null: absent
    int bypassRu;           // -1: absent
    RouteMode expected;
  };
  // Without route_mode, the old bypass_ru decides: absent or true gives smart, and false gives
  // off. A present route_mode wins; "Smart" with a capital gives off, while "bogus" gives smart.
  static const Case cases[] = {
      {nullptr, -1, RouteMode::smart}, {nullptr, 1, RouteMode::smart},  {nullptr, 0, RouteMode::off},
      {"custom", 0, RouteMode::custom}, {"off", 1, RouteMode::off},      {"Smart", 0, RouteMode::off},
      {"bogus", -1, RouteMode::smart},
  };
  // One state serves every case, so routeMode must read the store on each call and not once at
  // construction.
  auto state = make();
  for (auto& c : cases) {
    prefs->remove("route_mode");
    prefs->remove("bypass_ru");
    if (c.routeMode) prefs->setString("route_mode", c.routeMode);
    if (c.bypassRu >= 0) prefs->setBool("bypass_ru", c.bypassRu == 1);
    EXPECT_EQ(state->routeMode(), c.expected) << (c.routeMode ? c.routeMode : "-") << " / " << c.bypassRu;
    // bypassRu is true exactly when the mode is smart.
    EXPECT_EQ(state->bypassRu(), c.expected == RouteMode::smart);
  }
}

TEST_F(AppStateSettings, WritesAnnounceAndPersist) {
  auto state = make();
  int changes = 0;
  auto l = state->addListener([&] { ++changes; });
  // The state is passed as a coroutine parameter rather than captured, so it is stored in the
  // coroutine frame.
  test::runTask([](AppState* s) -> Task<void> {
    co_await s->setRouteMode(RouteMode::custom);
    std::vector<std::string> apps{"firefox", "telegram-desktop"};
    co_await s->setDirectApps(apps);
    co_await s->setWhitelistMode(true);
  }(state.get()));
  // Each of the three setters announces once.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(prefs->getString("route_mode"), "custom");
  EXPECT_FALSE(prefs->contains("bypass_ru")) << "the legacy switch is never written";
  EXPECT_EQ(state->directApps(), (std::vector<std::string>{"firefox", "telegram-desktop"}));
  EXPECT_TRUE(state->whitelistMode());
  state->setTourDone();
  EXPECT_EQ(changes, 3) << "the tour flag is stored without an announcement";
  EXPECT_TRUE(state->tourDone());
  EXPECT_EQ(engine->connects, 0) << "nothing reconnects while disconnected";
}

TEST_F(AppStateSettings, SelectionCountsOnlyForAnOrdinaryServerOfTheList) {
  // Four cached entries are given and "not a link" is dropped, which leaves three servers.
  prefs->setStringList("servers_cache", {kReality, kWhitelist, "not a link", kRealityDe});
  auto state = make();
  ASSERT_EQ(state->servers.size(), 3u) << "unusable cached links are dropped";
  EXPECT_TRUE(state->hasWhitelistServers());
  prefs->setString("selected_server", kRealityDe);
  EXPECT_EQ(state->selectedServerUrl(), kRealityDe);
  prefs->setString("selected_server", kWhitelist);
  // The whitelist server is in the list, yet it still gives no selection.
  EXPECT_EQ(state->selectedServerUrl(), std::nullopt);
  prefs->setString("selected_server", "vless://id@gone.example:443#Ушёл");
  EXPECT_EQ(state->selectedServerUrl(), std::nullopt);
  EXPECT_TRUE(prefs->contains("selected_server")) << "an unusable selection is not removed";
}

TEST_F(AppStateSettings, ConstructionRestoresPingsAndTheCachedAccount) {
  // 120.7 reads back as 120 and null as no ping; the string entry is not checked here.
  prefs->setString("pings_cache", R"({"a": 120.7, "b": null, "c": "x"})");
  prefs->setString("auth_token", "token-1");
  prefs->setString("me_cache", R"({"email":"u@quorvel.test","status":"active","expire":null,
    "subscription_url":"https://m1.localhost/sub/1","is_admin":false,"devices_used":1,"devices_limit":3})");
  auto state = make();
  EXPECT_EQ(state->pings["a"], 120);
  EXPECT_EQ(state->pings["b"], std::nullopt);
  ASSERT_TRUE(state->isAuthorized());
  EXPECT_TRUE(state->account.has_value()) << "the cached account is there before any network answer";
  // Launch clean-up must run exactly once within 2 s of construction.
  EXPECT_TRUE(test::spinUntil([&] { return engine->cleanups == 1; }, 2000)) << "launch clean-up runs";
}

TEST_F(AppStateSettings, BrokenOrMistypedValuesFallBackWithoutFailing) {
  prefs->setString("pings_cache", "[not json");
  // Each key holds a value of the wrong type or unparseable text; each getter must fall back to
  // its default.
  prefs->setInt("whitelist_mode", 1);
  prefs->setBool("direct_apps", true);
  prefs->setString("servers_cache", "oops");
  auto state = make();
  EXPECT_TRUE(state->pings.empty());
  EXPECT_TRUE(state->servers.empty());
  EXPECT_FALSE(state->whitelistMode());
  EXPECT_TRUE(state->directApps().empty());
}

}  // namespace
}  // namespace quorvel
