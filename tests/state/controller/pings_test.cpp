// Measuring servers on loopback: TCP connect times, the TLS check of Reality
// servers, and AppState's measurement rounds.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "controller_harness.h"
#include "loopback_server.h"
#include "runtime/async.h"
#include "vpn/server_ping.h"

namespace quorvel {
namespace {

using test::LoopbackServer;
using Clock = AppState::Clock;

VpnServer server(const std::string& link) {
  auto s = VpnServer::tryParse(link);
  EXPECT_TRUE(s) << link;
  return s.value_or(VpnServer{});
}

template <class T>
T await(Task<T> task) {
  std::optional<T> out;
  auto wrap = [](Task<T> t, std::optional<T>* out) -> Task<void> { out->emplace(co_await std::move(t)); };
  test::run(wrap(std::move(task), &out));
  return std::move(*out);
}

// A loopback port whose connects never complete: a listener with a backlog
// of nothing, already filled by one connection nobody accepts.
class HangingPort {
 public:
  HangingPort() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), n), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    listen(listener, 0);
    number = ntohs(a.sin_port);
    filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<sockaddr*>(&a), n);
    test::spinFor(50);
  }
  ~HangingPort() {
    close(filler);
    close(listener);
  }
  int port() const { return number; }

 private:
  int listener = -1;
  int filler = -1;
  int number = 0;
};

TEST(ServerPing, ConnectThatNeverCompletesGivesNoTime) {
  HangingPort hanging;
  PingLimits quick;
  quick.connectMs = 300;
  for (auto link : {test::realityLink("r", hanging.port()), test::hysteriaLink("h", hanging.port())}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(await(ping(server(link), quick)));
  }
}

TEST(ServerPing, ConnectTimesOnLoopback) {
  LoopbackServer open;
  const int refusing = test::freePort();
  struct Case {
    const char* name;
    std::string link;
    bool expectTime;
  };
  const Case cases[] = {
      {"listening Reality server", test::realityLink("r", open.port()), true},
      {"refusing Reality server", test::realityLink("r", refusing), false},
      {"refusing XHTTP server", test::xhttpLink("x", refusing), false},
      // Hysteria listens on UDP: the refusal proves the host answers.
      {"refusing Hysteria2 server", test::hysteriaLink("h", refusing), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ms = await(ping(server(c.link)));
    EXPECT_EQ(ms.has_value(), c.expectTime);
    if (ms) {
      EXPECT_GE(*ms, 0);
    }
  }
  // Two connects for a server that answered, closed at once without a byte.
  EXPECT_TRUE(test::spinUntil([&] { return open.silentConnections() == 2; }));
  EXPECT_EQ(open.talkingConnections(), 0);
}

TEST(ServerPing, RealityCheckIsATlsHandshakeWithTheCamouflageName) {
  LoopbackServer good(LoopbackServer::Mode::tls);
  LoopbackServer broken(LoopbackServer::Mode::breakTls);
  struct Case {
    const char* name;
    std::string link;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"handshake completes (self-signed certificate accepted)", test::realityLink("r", good.port()), true},
      {"connection closed during the handshake", test::realityLink("r", broken.port()), false},
      {"nothing listens", test::realityLink("r", test::freePort()), false},
      {"not a Reality server", test::hysteriaLink("h", good.port()), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(await(realCheck(server(c.link))), c.expected);
  }
  // The server's side of a handshake ends a moment after the client's.
  EXPECT_TRUE(test::spinUntil([&] { return good.handshakes() == 1; })) << good.handshakes();
  test::spinFor(50);
  EXPECT_EQ(good.handshakes(), 1) << "one handshake only";
}

TEST(ServerPing, RealitySniTable) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"vless://id@h.localhost:443?security=reality&sni=www.apple.com#a", "www.apple.com"},
      {"vless://id@h.localhost:443?security=reality&sni=dl%2Egoogle.com#a", "dl.google.com"},
      {"vless://id@h.localhost:443?security=reality&sni=#a", std::nullopt},
      {"vless://id@h.localhost:443?security=reality#a", std::nullopt},
      {"vless://id@h.localhost:443?security=tls&sni=www.apple.com#a", std::nullopt},
      {"vless://id@h.localhost:443?sni=www.apple.com#a", std::nullopt},
      {"hysteria2://pw@h.localhost:443?security=reality&sni=x.localhost#a", "x.localhost"},
  };
  for (const auto& [link, expected] : cases) {
    SCOPED_TRACE(link);
    EXPECT_EQ(realitySni(server(link)), expected);
  }
}

class PingsTest : public test::ControllerTestBase {
 public:
  PingsTest() { make(); }
  void make() {
    state.reset();
    auto owned = std::make_unique<test::ScriptedEngine>();
    engine = owned.get();
    state = std::make_unique<AppState>(*api, *prefs, std::move(owned));
  }
  void TearDown() override {
    state.reset();
    test::spinFor(200);
  }
  const VpnServer& add(const std::string& link) {
    state->servers.push_back(server(link));
    return state->servers.back();
  }

  std::unique_ptr<AppState> state;
  test::ScriptedEngine* engine = nullptr;
};

TEST_F(PingsTest, RefusalCountsOnlyForHysteria) {
  LoopbackServer good;
  const int refusing = test::freePort();
  auto hy = add(test::hysteriaLink("🇫🇮 Хельсинки · Hysteria2", refusing)).url;
  auto dead = add(test::realityLink("🇩🇪 Франкфурт", refusing)).url;
  auto ok = add(test::realityLink("🇳🇱 Амстердам", good.port())).url;
  test::run(state->measurePings());

  EXPECT_TRUE(state->pings.at(hy).has_value());
  EXPECT_FALSE(state->pings.at(dead).has_value());
  EXPECT_TRUE(state->pings.at(ok).has_value());
  EXPECT_FALSE(state->measuring);
  EXPECT_TRUE(state->pingsAt);
  EXPECT_EQ(state->realChecks.count(dead), 0u) << "an unreachable server keeps no TLS result";
  ASSERT_EQ(state->realChecks.count(ok), 1u);
  EXPECT_TRUE(state->realChecks.at(ok).ok);
  EXPECT_EQ(state->realChecks.count(hy), 0u);

  // The stored form, and its restoration by the next run.
  auto stored = nlohmann::json::parse(*prefs->getString("pings_cache"));
  EXPECT_TRUE(stored.at(dead).is_null());
  EXPECT_TRUE(stored.at(ok).is_number_integer());
  make();
  EXPECT_EQ(state->pings.at(ok), stored.at(ok).get<int>());
  EXPECT_FALSE(state->pings.at(dead).has_value());
}

// A Reality server that takes TCP but fails the handshake shows no ping, and
// the failed check stands for a minute even if the server recovers.
TEST_F(PingsTest, FailedHandshakeHidesThePingForAMinute) {
  LoopbackServer srv(LoopbackServer::Mode::breakTls);
  auto s = add(test::realityLink("🇩🇪 Франкфурт", srv.port()));
  EXPECT_FALSE(await(AppStateTestAccess::measure(*state, s)));
  EXPECT_TRUE(state->realFailed(s));
  EXPECT_EQ(srv.talkingConnections(), 1);

  srv.setMode(LoopbackServer::Mode::tls);
  state->realChecks.at(s.url).at = Clock::now() - std::chrono::seconds(59);
  EXPECT_FALSE(await(AppStateTestAccess::measure(*state, s)));
  EXPECT_EQ(srv.talkingConnections(), 1) << "the check is not repeated within 60 s";

  state->realChecks.at(s.url).at = Clock::now() - std::chrono::seconds(60);
  EXPECT_TRUE(await(AppStateTestAccess::measure(*state, s)));
  EXPECT_FALSE(state->realFailed(s));
  EXPECT_EQ(srv.talkingConnections(), 2);
}

// Measurements run at once: the server completes no handshake until four
// Reality checks are open at the same time. Done one after another, the
// first check would wait in vain and fail.
// All 200 servers get a ping, none runs out of time waiting for its turn.
TEST_F(PingsTest, TwoHundredServersAreMeasuredConcurrently) {
  constexpr int kServers = 200;
  constexpr int kHeldTogether = 4;
  LoopbackServer srv(LoopbackServer::Mode::holdTls, kHeldTogether);
  for (int i = 0; i < kServers; ++i) add(test::realityLink("server-" + std::to_string(i), srv.port()));
  test::run(state->measurePings(), 60000);
  EXPECT_EQ(srv.maxHeld(), kHeldTogether);
  // The server's side of a handshake ends a moment after the client's.
  EXPECT_TRUE(test::spinUntil([&] { return srv.handshakes() == kServers; })) << srv.handshakes();
  int measured = 0;
  for (auto& s : state->servers) measured += state->pings[s.url].has_value();
  EXPECT_EQ(measured, kServers);
  EXPECT_EQ(srv.silentConnections(), 2 * kServers);
  for (auto& s : state->servers) EXPECT_FALSE(state->realFailed(s)) << s.name;
}

// A silent server keeps its check waiting for the whole limit, but no worker
// of GIO's shared pool: the process's other TLS work goes on meanwhile.
TEST(ServerPing, SilentServersLeaveGiosTlsWorkersFree) {
  constexpr int kSilent = 24;  // more than GIO's pool has workers
  auto silent = std::make_unique<LoopbackServer>(LoopbackServer::Mode::holdTls, 100000);
  LoopbackServer answering;
  PingLimits patient;
  patient.handshakeMs = 120000;
  int finished = 0;
  for (int i = 0; i < kSilent; ++i) {
    spawn([](VpnServer s, PingLimits limits, int* finished) -> Task<void> {
      co_await realCheck(std::move(s), limits);
      ++*finished;
    }(server(test::realityLink("silent", silent->port())), patient, &finished),
          "silent check");
  }
  ASSERT_TRUE(test::spinUntil([&] { return silent->talkingConnections() == kSilent; }, 30000));

  // A TLS handshake through GIO, as the API client makes them.
  test::run([](int port) -> Task<void> {
    GSocketClient* client = g_socket_client_new();
    GSocketConnectable* address = g_network_address_new("127.0.0.1", guint16(port));
    GAsyncResult* result = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_socket_client_connect_async(client, address, c, cb, d);
    });
    GSocketConnection* connection = g_socket_client_connect_finish(client, result, nullptr);
    EXPECT_TRUE(connection);
    GIOStream* tls = g_tls_client_connection_new(G_IO_STREAM(connection), address, nullptr);
    g_tls_connection_set_database(G_TLS_CONNECTION(tls), nullptr);
    g_signal_connect(tls, "accept-certificate",
                     G_CALLBACK(+[](GTlsConnection*, GTlsCertificate*, GTlsCertificateFlags, gpointer) -> gboolean {
                       return TRUE;
                     }),
                     nullptr);
    result = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, c, cb, d);
    });
    GError* error = nullptr;
    EXPECT_TRUE(g_tls_connection_handshake_finish(G_TLS_CONNECTION(tls), result, &error))
        << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(tls);
    g_object_unref(connection);
    g_object_unref(address);
    g_object_unref(client);
  }(answering.port()), 30000);
  EXPECT_EQ(finished, 0) << "the silent servers' checks are still waiting";

  silent.reset();  // their connections close: the checks fail at once
  EXPECT_TRUE(test::spinUntil([&] { return finished == kSilent; }, 30000));
}

TEST_F(PingsTest, UnforcedMeasurementWaitsTwoMinutes) {
  LoopbackServer srv;
  add(test::hysteriaLink("h", srv.port()));
  test::run(state->measurePings());
  ASSERT_TRUE(test::spinUntil([&] { return srv.silentConnections() == 2; }));

  state->pingsAt = Clock::now() - std::chrono::seconds(30);
  test::run(state->measurePings(false));
  test::spinFor(100);
  EXPECT_EQ(srv.silentConnections(), 2) << "30 s after the last round nothing is measured";

  test::run(state->measurePings(true));
  EXPECT_TRUE(test::spinUntil([&] { return srv.silentConnections() == 4; }));

  state->pingsAt = Clock::now() - std::chrono::seconds(120);
  test::run(state->measurePings(false));
  EXPECT_TRUE(test::spinUntil([&] { return srv.silentConnections() == 6; }));
}

TEST_F(PingsTest, NothingIsMeasuredThroughTheFullTunnel) {
  LoopbackServer srv;
  add(test::hysteriaLink("h", srv.port()));
  engine->tunnelUp = true;
  state->status = VpnStatus::connected;
  EXPECT_FALSE(state->canMeasurePings());
  test::run(state->measurePings());
  EXPECT_FALSE(state->pingsAt);
  test::spinFor(100);
  EXPECT_EQ(srv.silentConnections(), 0);

  // The tunnel alone, or a shown disconnected state, allows it.
  state->status = VpnStatus::disconnected;
  EXPECT_TRUE(state->canMeasurePings());
  engine->tunnelUp = false;
  state->status = VpnStatus::connected;
  EXPECT_TRUE(state->canMeasurePings());
}

TEST_F(PingsTest, ResultsOfARoundAreDroppedWhenTheFullTunnelComesUp) {
  // Two checks are held back until both are open; with one server the
  // handshake waits out its 4 s limit, and meanwhile the tunnel comes up.
  LoopbackServer srv(LoopbackServer::Mode::holdTls, 2);
  auto s = add(test::realityLink("r", srv.port()));
  bool done = false;
  auto round = [](AppState* st, bool* done) -> Task<void> {
    co_await st->measurePings();
    *done = true;
  };
  spawn(round(state.get(), &done));
  ASSERT_TRUE(test::spinUntil([&] { return srv.talkingConnections() == 1; }));
  engine->tunnelUp = true;
  state->status = VpnStatus::connected;
  ASSERT_TRUE(test::spinUntil([&] { return done; }, 15000));
  EXPECT_EQ(state->pings.count(s.url), 0u);
  EXPECT_FALSE(prefs->contains("pings_cache"));
  EXPECT_FALSE(state->measuring);
}

TEST_F(PingsTest, QuietRoundsAnnounceOnlyChanges) {
  const int refusing = test::freePort();
  auto s = add(test::realityLink("r", refusing));
  int announcements = 0;
  auto listening = state->addListener([&] { ++announcements; });

  test::run(state->measurePings(true, false));
  EXPECT_EQ(announcements, 3);  // start, the one result, the end
  EXPECT_EQ(state->pings.count(s.url), 1u);

  announcements = 0;
  test::run(state->measurePings(true, true));
  EXPECT_EQ(announcements, 1);  // only the end: the result did not change
}

TEST_F(PingsTest, SecondCallWhileMeasuringReturnsAtOnce) {
  LoopbackServer srv(LoopbackServer::Mode::holdTls, 2);
  add(test::realityLink("a", srv.port()));
  add(test::realityLink("b", srv.port()));
  spawn(state->measurePings());
  EXPECT_TRUE(state->measuring);
  test::run(state->measurePings());  // returns at once
  EXPECT_TRUE(state->measuring);
  ASSERT_TRUE(test::spinUntil([&] { return !state->measuring; }));
  EXPECT_EQ(srv.talkingConnections(), 2);
}

}  // namespace
}  // namespace quorvel
