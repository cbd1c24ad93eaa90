// The account side of the controller against the local backend: the account
// check before a connect, account and subscription refreshes, notices,
// sign-out and the diagnostic record.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "build_config.h"
#include "controller_harness.h"
#include "runtime/async.h"
#include "support/devserver_process.h"

namespace quorvel {
namespace {

using test::DevServer;
using test::ScriptedEngine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The desktop's lifecycle hooks, fired by the test.
struct FakeLifecycle : AppLifecycle {
  // These hold the handlers AppState installs, so the tests can fire resume, exit and the first
  // frame by hand.
  std::function<void()> resume;
  std::function<Task<void>()> exit;
  std::vector<std::function<void()>> afterFrame;
  void onResume(std::function<void()> handler) override { resume = std::move(handler); }
  void onExitRequested(std::function<Task<void>()> handler) override { exit = std::move(handler); }
  void afterFirstFrame(std::function<void()> work) override { afterFrame.push_back(std::move(work)); }
};

// Counts the requests to domain whose path equals path exactly, read from the "requests" array of
// the server's log.
int countRequests(DevServer& server, const std::string& domain, const std::string& path) {
  int n = 0;
  const nlohmann::json seen = server.requests(domain);
  for (auto& r : seen.at("requests"))
    if (r.at("path") == path) ++n;
  return n;
}

class AccountTest : public test::ControllerTestBase {
 public:
  // A UpdateNoticeTest passes extra server arguments; the API client is pointed at this server's
  // port and CA file.
  explicit AccountTest(std::vector<std::string> serverArgs = {}) : server(std::move(serverArgs)) {
    pointApiAt(server.port(), server.caFile());
  }
  // The old state is dropped first, so only one AppState uses prefs; calls recorded during
  // construction are cleared.
  void make(AppLifecycle* lifecycle = nullptr) {
    state.reset();
    auto owned = std::make_unique<ScriptedEngine>();
    engine = owned.get();
    state = std::make_unique<AppState>(*api, *prefs, std::move(owned), lifecycle);
    engine->calls.clear();
  }
  // The client keeps the token it read; a new one needs a new client.
  void signIn(const std::string& email) { setToken(server.tokenFor(email)); }
  // The state is dropped before the client is rebuilt, because it was built on the current client.
  void setToken(const std::string& token) {
    state.reset();
    prefs->setString("auth_token", token);
    newClient();
  }
  // After the state is gone, the loop runs 300 ms more before the fixture and its server are
  // destroyed.
  void TearDown() override {
    state.reset();
    test::spinFor(300);
  }

  DevServer server;
  std::unique_ptr<AppState> state;
  ScriptedEngine* engine = nullptr;
};

TEST_F(AccountTest, RefreshLoadsTheAccountServersAndNotices) {
  signIn("user@quorvel.test");
  make();
  EXPECT_FALSE(state->account);
  test::run(state->refreshAccount());
  ASSERT_TRUE(state->account);
  EXPECT_EQ(state->account->email, "user@quorvel.test");
  EXPECT_FALSE(state->lastError);
  // Background refreshes it started: servers of the new subscription, the
  // support topic, the announcement.
  ASSERT_TRUE(test::spinUntil([&] {
    return !state->servers.empty() && prefs->contains("push_user_topic") && state->announcement().has_value();
  }));
  EXPECT_TRUE(prefs->getStringList("servers_cache"));
  EXPECT_THAT(*prefs->getString("push_user_topic"), ::testing::StartsWith("user_"));
  EXPECT_FALSE(state->isCorpAdmin());
}

TEST_F(AccountTest, CorporateOwnerIsCorporateAdmin) {
  signIn("corp@quorvel.test");
  make();
  // AppStateTestAccess reaches loaders that AppState keeps private.
  test::run(AppStateTestAccess::loadCorpWards(*state));
  EXPECT_FALSE(state->corpWards.empty());
  EXPECT_GE(state->corpSeats, 1);
  EXPECT_TRUE(state->isCorpAdmin());

  // Seats 0 with employees still counts; nothing at all does not.
  state->corpSeats = 0;
  EXPECT_TRUE(state->isCorpAdmin());
  state->corpWards.clear();
  EXPECT_FALSE(state->isCorpAdmin());
}

TEST_F(AccountTest, SupportBadgeFollowsTheBackend) {
  // The token is kept so the test can read the same summary straight from the server.
  const std::string token = server.tokenFor("user@quorvel.test");
  setToken(token);
  make();
  int announcements = 0;
  auto listening = state->addListener([&] { ++announcements; });
  test::run(state->refreshSupport());
  auto summary = server.api("GET", "/support/summary", token).json();
  EXPECT_EQ(state->supportUnread, summary.at("unread").get<int>());
  EXPECT_EQ(prefs->getString("push_user_topic"), summary.at("push_topic").get<std::string>());
  // The listener fires once only if the unread count moved from 0.
  EXPECT_EQ(announcements, summary.at("unread").get<int>() != 0 ? 1 : 0);

  announcements = 0;
  test::run(state->refreshSupport());
  EXPECT_EQ(announcements, 0) << "an unchanged count is not announced";

  // Signed out: no request at all.
  state.reset();
  prefs->remove("auth_token");
  newClient();
  make();
  ASSERT_FALSE(state->isAuthorized());
  server.clearRequests();
  test::run(state->refreshSupport());
  test::run(AppStateTestAccess::loadCorpWards(*state));
  EXPECT_EQ(countRequests(server, "m1.localhost", "/support/summary"), 0);
  EXPECT_EQ(countRequests(server, "m1.localhost", "/corp/wards"), 0);
}

TEST_F(AccountTest, NoticesKeepTheirValuesWhenOffline) {
  signIn("corp@quorvel.test");
  make();
  test::run(AppStateTestAccess::loadAnnouncement(*state));
  test::run(AppStateTestAccess::loadCorpWards(*state));
  test::run(state->refreshSupport());
  ASSERT_TRUE(state->announcement());
  ASSERT_FALSE(state->corpWards.empty());
  const auto wards = state->corpWards.size();
  const auto seats = state->corpSeats;
  const auto unread = state->supportUnread;

  // Nothing listens on a free port, so every request fails to connect.
  pointApiAt(test::freePort(), "");
  int announcements = 0;
  auto listening = state->addListener([&] { ++announcements; });
  test::run(AppStateTestAccess::loadAnnouncement(*state));
  test::run(AppStateTestAccess::loadCorpWards(*state));
  test::run(state->refreshSupport());
  EXPECT_TRUE(state->announcement());
  EXPECT_EQ(state->corpWards.size(), wards);
  EXPECT_EQ(state->corpSeats, seats);
  EXPECT_EQ(state->supportUnread, unread);
  // Failed loads keep every earlier value and announce nothing.
  EXPECT_EQ(announcements, 0);
}

TEST_F(AccountTest, ExpiredSessionSignsOut) {
  setToken("no-such-token");
  // A cached account with no email, so make() restores an account before any request.
  prefs->setString("me_cache", R"({"status":"active","subscription_url":"https://m1.localhost/sub/x"})");
  make();
  ASSERT_TRUE(state->account);
  // The expected error is whatever detail the server returns for this token.
  const std::string detail = server.api("GET", "/me", "no-such-token").json().at("detail").get<std::string>();
  test::run(state->refreshAccount());
  EXPECT_FALSE(state->account);
  EXPECT_FALSE(state->isAuthorized());
  EXPECT_FALSE(prefs->contains("me_cache"));
  EXPECT_EQ(state->lastError, detail);
}

TEST_F(AccountTest, OfflineRefreshKeepsTheCachedAccount) {
  signIn("user@quorvel.test");
  // A coroutine that calls api.me() to fill me_cache before the state is built.
  test::run([](ApiClient& api) -> Task<void> { co_await api.me(); }(*api));  // fills the cache
  make();
  ASSERT_TRUE(state->account);
  pointApiAt(test::freePort(), "");
  test::run(state->refreshAccount());
  ASSERT_TRUE(state->account);
  EXPECT_EQ(state->account->email, "user@quorvel.test");
  // This is the offline error text; the token and the cached account stay.
  EXPECT_EQ(state->lastError, "Нет связи с сервером");
  EXPECT_TRUE(state->isAuthorized());
}

class UpdateNoticeTest : public AccountTest {
 public:
  // The server reports a build five ahead of this one, so an update notice exists.
  UpdateNoticeTest() : AccountTest({"--app-build", std::to_string(build::kBuildNumber + 5)}) {}
};

// Dismissed notices stay hidden across a restart; a new item shows again.
TEST_F(UpdateNoticeTest, DismissedNoticesSurviveARestart) {
  signIn("user@quorvel.test");
  make();
  test::run(AppStateTestAccess::checkUpdate(*state));
  test::run(AppStateTestAccess::loadAnnouncement(*state));
  ASSERT_TRUE(state->update());
  EXPECT_EQ(state->update()->build, build::kBuildNumber + 5);
  ASSERT_TRUE(state->announcement());
  const long long firstId = state->announcement()->id;
  state->dismissUpdate();
  state->dismissAnnouncement();
  EXPECT_FALSE(state->update());
  EXPECT_FALSE(state->announcement());

  // A new AppState on the same prefs acts as the next start.
  make();  // the next run on the same store
  test::run(AppStateTestAccess::checkUpdate(*state));
  test::run(AppStateTestAccess::loadAnnouncement(*state));
  EXPECT_FALSE(state->update());
  EXPECT_FALSE(state->announcement());

  // A staff account posts a new announcement; its new id makes it show despite the earlier
  // dismissal.
  nlohmann::json body = {{"title", "Плановые работы"}, {"body", "Сегодня ночью"}};
  ASSERT_EQ(server.api("POST", "/admin/announcement", server.tokenFor("staff@quorvel.test"), &body).status, 200);
  test::run(AppStateTestAccess::loadAnnouncement(*state));
  ASSERT_TRUE(state->announcement());
  EXPECT_NE(state->announcement()->id, firstId);
  EXPECT_EQ(state->announcement()->title, "Плановые работы");
}

TEST_F(UpdateNoticeTest, ResumingTwiceChecksForUpdatesOnce) {
  FakeLifecycle lifecycle;
  make(&lifecycle);
  // make() installs the resume handler through the lifecycle passed to it.
  ASSERT_TRUE(lifecycle.resume);
  server.clearRequests();
  lifecycle.resume();
  ASSERT_TRUE(test::spinUntil([&] { return state->update().has_value(); }));
  lifecycle.resume();
  test::spinFor(300);
  // Two resumes send one version request, but each resume syncs the engine.
  EXPECT_EQ(countRequests(server, "m1.localhost", "/app-version.json"), 1);
  EXPECT_GE(engine->count("syncStatus"), 2) << "every resume re-reads the engine";
}

TEST_F(AccountTest, ExitWaitsForTheEngineDisconnect) {
  FakeLifecycle lifecycle;
  make(&lifecycle);
  ASSERT_TRUE(lifecycle.exit);
  // In manual mode the disconnect stays pending until finishDisconnect, which keeps the exit
  // handler waiting.
  engine->disconnectMode = ScriptedEngine::Mode::manual;
  bool allowed = false;
  // The lifecycle and the flag are coroutine parameters, so they are stored in the frame and not
  // captured.
  auto exitRun = [](FakeLifecycle* l, bool* allowed) -> Task<void> {
    co_await l->exit();
    *allowed = true;
  };
  spawn(exitRun(&lifecycle, &allowed));
  ASSERT_TRUE(test::spinUntil([&] { return engine->pendingDisconnects() == 1; }));
  EXPECT_FALSE(allowed);
  engine->finishDisconnect();
  EXPECT_TRUE(test::spinUntil([&] { return allowed; }));
}

// The launch clean-up and the engine's state sync start processes (the
// tunnel service's query): on the desktop they wait for the window's first
// frame; without one (tools, tests) they start with the state.
TEST_F(AccountTest, EngineStartWaitsForTheFirstFrameOnTheDesktop) {
  // The same construction runs with the desktop hook and without it.
  for (bool desktop : {true, false}) {
    SCOPED_TRACE(desktop ? "desktop" : "no desktop");
    FakeLifecycle lifecycle;
    state.reset();
    auto owned = std::make_unique<ScriptedEngine>();
    engine = owned.get();
    state = std::make_unique<AppState>(*api, *prefs, std::move(owned), desktop ? &lifecycle : nullptr);
    test::spinFor(100);
    if (desktop) {
      EXPECT_THAT(engine->calls, IsEmpty());
      ASSERT_EQ(lifecycle.afterFrame.size(), 1u);
      // Running the first-frame work is what starts the engine calls on the desktop.
      lifecycle.afterFrame.front()();
    }
    ASSERT_TRUE(test::spinUntil([&] { return engine->calls.size() >= 3; }));
    // Clean-up comes first, then two status syncs, in that order.
    EXPECT_THAT(engine->calls, ElementsAre("cleanupAtLaunch", "syncStatus", "syncStatus"));
    state.reset();
  }
}

// The account check before a connect, against the backend.
TEST_F(AccountTest, AccountCheckBeforeConnecting) {
  struct Case {
    const char* name;
    std::function<void(AccountTest&)> setUp;
    std::optional<std::string> error;  // none: connected
  };
  const std::vector<Case> cases = {
      {"signed in, nothing cached: /me, then the subscription download",
       [](AccountTest& t) { t.signIn("user@quorvel.test"); }, std::nullopt},
      {"subscription ended", [](AccountTest& t) { t.signIn("expired@quorvel.test"); },
       "Подписка не активна — продлите её, чтобы подключиться"},
      {"token no longer valid", [](AccountTest& t) { t.setToken("no-such-token"); },
       "Сессия истекла — войдите заново"},
      {"backend answers with an error",
       [](AccountTest& t) {
         t.signIn("user@quorvel.test");
         // All test mirrors return an error, so the check cannot reach a working mirror.
         for (auto& d : test::kTestMirrors) t.server.setFault(d, "error500detail");
       },
       "Не удалось проверить подписку — попробуйте ещё раз"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(*this);
    make();
    test::run(state->startVpn());
    if (c.error) {
      EXPECT_EQ(state->status, VpnStatus::disconnected);
      EXPECT_EQ(state->lastError, *c.error);
      // A failed check still sends a disconnect and never a connect.
      EXPECT_THAT(engine->tunnelCalls(), ElementsAre("disconnect"));
    } else {
      EXPECT_EQ(state->status, VpnStatus::connected);
      EXPECT_FALSE(state->lastError);
      ASSERT_FALSE(state->servers.empty());
      EXPECT_TRUE(prefs->getStringList("servers_cache"));
      // The only tunnel call is a connect to the server that ended up connected.
      EXPECT_EQ(engine->tunnelCalls(), std::vector<std::string>{"connect " + state->connectedServer->url});
    }
    // The state, the faults and the three keys are reset so each case starts signed out and
    // uncached.
    state.reset();
    server.resetFaults();
    for (auto key : {"auth_token", "me_cache", "servers_cache"}) prefs->remove(key);
    test::spinFor(100);
  }
  // Only the 401 signs out.
  EXPECT_FALSE(prefs->contains("auth_token"));
}

// Without stored servers the connect downloads the subscription; its
// failures are what the user reads.
TEST_F(AccountTest, SubscriptionDownloadFailures) {
  // This local server answers 200 with an empty body.
  test::CheckServer emptyAnswer("127.0.0.1", 200);  // 200 with an empty body
  struct Case {
    const char* name;
    std::string subscriptionUrl;
    std::string text;
    bool noHysteria;
  };
  const Case cases[] = {
      {"the service does not know the subscription",
       "https://m1.localhost:" + std::to_string(server.port()) + "/sub/no-such-subscription",
       "Не удалось получить конфигурацию", false},
      // The separately delivered hysteria links would fill any list: the
      // service fails that request here.
      {"a subscription without a usable link",
       "http://127.0.0.1:" + std::to_string(emptyAnswer.port()) + "/sub/empty", "Сервер не вернул конфигурацию", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.resetFaults();
    // Mirror faults make the hysteria request fail, so the empty subscription leaves no usable
    // link.
    if (c.noHysteria)
      for (auto& d : test::kTestMirrors) server.setFault(d, "error500");
    setToken(server.tokenFor("user@quorvel.test"));
    // A cached active account points the download at the case's URL.
    prefs->setString("me_cache", nlohmann::json{{"status", "active"}, {"subscription_url", c.subscriptionUrl}}.dump());
    prefs->remove("servers_cache");
    make();
    test::run(state->startVpn());
    EXPECT_EQ(state->status, VpnStatus::disconnected);
    EXPECT_EQ(state->lastError, c.text);
    EXPECT_TRUE(state->servers.empty());
    EXPECT_FALSE(prefs->contains("servers_cache"));
    EXPECT_THAT(engine->tunnelCalls(), ElementsAre("disconnect"));
  }
}

TEST_F(AccountTest, ActiveCachedAccountSkipsTheAccountRequest) {
  signIn("user@quorvel.test");
  test::run([](ApiClient& api) -> Task<void> { co_await api.me(); }(*api));
  // With an active cached account and cached servers, the connect needs no /me request.
  cacheServers({test::realityLink("🇩🇪 Франкфурт")});
  make();
  server.clearRequests();
  test::run(state->startVpn());
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_EQ(countRequests(server, "m1.localhost", "/me"), 0);
}

TEST_F(AccountTest, RefreshSubscription) {
  signIn("user@quorvel.test");
  make();
  // Without an account: the account is refreshed first.
  EXPECT_TRUE([&] {
    bool result = false;
    test::run([](AppState* s, bool* r) -> Task<void> { *r = co_await s->refreshSubscription(); }(state.get(), &result));
    return result;
  }());
  ASSERT_TRUE(state->account);

  // A stale real check entry is added; a successful refresh must clear realChecks.
  state->realChecks["x"] = AppState::RealCheck{AppState::Clock::now(), false};
  state->servers.clear();
  bool loaded = false;
  test::run([](AppState* s, bool* r) -> Task<void> { *r = co_await s->refreshSubscription(); }(state.get(), &loaded));
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(state->servers.empty());
  EXPECT_TRUE(state->realChecks.empty());

  // Offline: false, the list stays.
  pointApiAt(test::freePort(), "");
  auto before = state->servers.size();
  test::run([](AppState* s, bool* r) -> Task<void> { *r = co_await s->refreshSubscription(); }(state.get(), &loaded));
  EXPECT_FALSE(loaded);
  EXPECT_EQ(state->servers.size(), before);
}

TEST_F(AccountTest, LoadsAreFetchedWithPingsAtMostEveryMinute) {
  make();
  // The server's port is free, so its ping fails, while the loads still come from the backend.
  state->servers.push_back(*VpnServer::tryParse(test::realityLink("r", test::freePort())));
  server.clearRequests();
  test::run(state->measurePings());
  ASSERT_TRUE(state->loadsAt);
  EXPECT_FALSE(state->loads.empty());
  // 0.42 is the load the dev server reports for this node.
  EXPECT_DOUBLE_EQ(state->loads.at("nl-ams.nodes.localhost"), 0.42);
  test::run(state->measurePings());
  // A second measure within the minute does not fetch the loads again.
  EXPECT_EQ(countRequests(server, "m1.localhost", "/servers/load"), 1);
  // Moving loadsAt back 60 s makes the loads due, so exactly 60 s already counts as a minute.
  state->loadsAt = AppState::Clock::now() - std::chrono::seconds(60);
  test::run(state->measurePings());
  EXPECT_EQ(countRequests(server, "m1.localhost", "/servers/load"), 2);
}

TEST_F(AccountTest, LogoutTearsTheTunnelDownAndClearsTheBadge) {
  signIn("user@quorvel.test");
  cacheServers({test::realityLink("🇩🇪 Франкфурт")});
  make();
  test::run(state->refreshAccount());
  ASSERT_TRUE(test::spinUntil([&] { return prefs->contains("push_user_topic"); }));
  test::run(state->startVpn());
  ASSERT_EQ(state->status, VpnStatus::connected);
  // The badge is set to 3, so the test can see that logout clears it.
  state->supportUnread = 3;
  engine->calls.clear();

  test::run(state->logout());
  ASSERT_TRUE(test::spinUntil([&] { return state->status == VpnStatus::disconnected; }));
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("disconnect"));
  EXPECT_EQ(engine->status(), VpnStatus::disconnected);
  EXPECT_EQ(state->supportUnread, 0);
  EXPECT_FALSE(prefs->contains("push_user_topic"));
  EXPECT_FALSE(state->isAuthorized());
  EXPECT_FALSE(state->account);
  EXPECT_TRUE(state->corpWards.empty());
  // 1.5 s later the status is still disconnected, so nothing has reconnected.
  test::spinFor(1500);
  EXPECT_EQ(state->status, VpnStatus::disconnected);
}

// The share links carry the account's user keys: after sign-out neither the
// state nor the settings file holds one, and the next account starts afresh.
TEST_F(AccountTest, LogoutLeavesNoServerLinkOfTheAccount) {
  signIn("user@quorvel.test");
  make();
  test::run(state->refreshAccount());
  ASSERT_TRUE(test::spinUntil([&] { return !state->servers.empty(); }));
  test::run(state->measurePings());
  const std::string link = state->servers.front().url;
  test::run(state->selectServer(link));
  // Flushes the store and counts the link-scheme prefixes in the raw file; at + 1 steps past each
  // match.
  auto storedLinks = [&] {
    prefs->flush();
    const std::string text = test::readFile(dir.file("prefs.json"));
    int n = 0;
    for (const char* scheme : {"vless://", "hysteria2://", "hy2://"})
      for (size_t at = text.find(scheme); at != std::string::npos; at = text.find(scheme, at + 1)) ++n;
    return n;
  };
  ASSERT_GT(storedLinks(), 0) << "links are stored while signed in";

  test::run(state->logout());
  EXPECT_TRUE(state->servers.empty());
  EXPECT_TRUE(state->pings.empty());
  EXPECT_FALSE(state->selectedServerUrl());
  // Read back as the next start reads it.
  prefs->flush();
  // A fresh PrefStore reads the flushed file as the next start does.
  PrefStore reopened(dir.file("prefs.json"));
  for (const char* key : {"servers_cache", "pings_cache", "selected_server"}) EXPECT_FALSE(reopened.contains(key)) << key;
  EXPECT_EQ(storedLinks(), 0) << test::readFile(dir.file("prefs.json"));
  // A refresh that was on its way keeps nothing either.
  test::spinFor(300);
  EXPECT_TRUE(state->servers.empty());
}

TEST_F(AccountTest, LogoutDuringAConnectLeavesNoTunnel) {
  signIn("user@quorvel.test");
  cacheServers({test::realityLink("🇩🇪 Франкфурт")});
  make();
  test::run(state->refreshAccount());
  engine->connectMode = ScriptedEngine::Mode::manual;
  engine->calls.clear();
  spawn(state->startVpn());
  // In manual mode the connect stays pending here while logout runs.
  ASSERT_TRUE(test::spinUntil([&] { return engine->pendingConnects() == 1; }));
  test::run(state->logout());
  EXPECT_EQ(state->status, VpnStatus::disconnected);
  // A connect that finishes after the logout must not bring the tunnel back; the last call is a
  // disconnect.
  engine->finishConnect();
  test::spinFor(300);
  EXPECT_EQ(state->status, VpnStatus::disconnected);
  EXPECT_EQ(engine->status(), VpnStatus::disconnected);
  EXPECT_EQ(engine->tunnelCalls().back(), "disconnect");
}

TEST_F(AccountTest, DiagnosticsKeepTheirKeyOrder) {
  make();
  auto keys = [&] {
    std::vector<std::string> out;
    // ordered_json keeps the keys in the order supportDiagnostics wrote them.
    const auto doc = nlohmann::ordered_json::parse(state->supportDiagnostics());
    for (auto& [k, v] : doc.items()) out.push_back(k);
    return out;
  };
  // Disconnected, no servers, clean start: neither "server" nor "last_error".
  EXPECT_THAT(keys(), ElementsAre("app", "platform", "os", "vpn", "auto_server", "route_mode", "whitelist_mode",
                                  "api_domain"));
  auto doc = nlohmann::json::parse(state->supportDiagnostics());
  EXPECT_EQ(doc["app"], std::string(build::kVersionName) + " (" + std::to_string(build::kBuildNumber) + ")");
  EXPECT_EQ(doc["platform"], "linux");
  EXPECT_EQ(doc["os"], ApiClient::osVersion());
  EXPECT_EQ(doc["vpn"], "disconnected");
  EXPECT_EQ(doc["auto_server"], true);
  EXPECT_EQ(doc["route_mode"], "smart");
  EXPECT_EQ(doc["whitelist_mode"], false);
  EXPECT_EQ(doc["api_domain"], "m1.localhost");

  // A server and a last error add the "server" and "last_error" keys in their fixed places.
  state->servers.push_back(*VpnServer::tryParse(test::realityLink("🇩🇪 Франкфурт")));
  state->lastError = "Не удалось подключиться — нажмите ещё раз";
  // route_mode is read from prefs when the record is built.
  prefs->setString("route_mode", "custom");
  EXPECT_THAT(keys(), ElementsAre("app", "platform", "os", "vpn", "server", "auto_server", "route_mode",
                                  "whitelist_mode", "last_error", "api_domain"));
  doc = nlohmann::json::parse(state->supportDiagnostics());
  EXPECT_EQ(doc["server"], "🇩🇪 Франкфурт");
  EXPECT_EQ(doc["route_mode"], "custom");
  EXPECT_EQ(doc["last_error"], "Не удалось подключиться — нажмите ещё раз");
}

}  // namespace
}  // namespace quorvel
