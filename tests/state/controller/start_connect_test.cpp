// Connecting at start against the local backend: once the start's account
// refresh answered and the server list is there, only when the person asked
// for it and the subscription is active.
#include <gtest/gtest.h>

#include "controller_harness.h"
#include "state/start_connect.h"
#include "support/devserver_process.h"

namespace quorvel {
namespace {

using test::DevServer;
using test::ScriptedEngine;

class StartConnectTest : public test::ControllerTestBase {
 public:
  StartConnectTest() { pointApiAt(server.port(), server.caFile()); }
  void TearDown() override {
    starter.reset();
    state.reset();
    test::spinFor(300);
  }
  // A start of the client: a new client reads the stored token.
  void start() {
    newClient();
    auto owned = std::make_unique<ScriptedEngine>();
    engine = owned.get();
    state = std::make_unique<AppState>(*api, *prefs, std::move(owned));
    starter = std::make_unique<StartConnect>(*state);
    test::run(starter->run());
  }
  int connects() const { return int(engine->tunnelCalls().size()) - engine->count("disconnect"); }

  DevServer server;
  std::unique_ptr<AppState> state;
  std::unique_ptr<StartConnect> starter;
  ScriptedEngine* engine = nullptr;
};

TEST_F(StartConnectTest, ConnectsOnceWhenAskedForWithAnActiveSubscription) {
  struct Case {
    const char* email;
    bool asked;
    bool connects;
  };
  const Case cases[] = {
      {"user@quorvel.test", true, true},
      {"user@quorvel.test", false, false},
      {"expired@quorvel.test", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + (c.asked ? " asked" : " not asked"));
    starter.reset();
    state.reset();
    prefs->remove("servers_cache");
    prefs->setString("auth_token", server.tokenFor(c.email));
    prefs->setBool("connect_at_start", c.asked);
    start();
    // The list comes from the subscription after the account check.
    test::spinUntil([&] { return starter->decided(); }, 15000);
    EXPECT_TRUE(starter->decided());
    if (c.connects) {
      EXPECT_TRUE(test::spinUntil([&] { return state->status == VpnStatus::connected; }, 15000));
      EXPECT_FALSE(state->servers.empty());
    }
    test::spinFor(300);
    EXPECT_EQ(connects(), c.connects ? 1 : 0);
    // Later changes of the state do not connect again.
    state->notify();
    test::spinFor(100);
    EXPECT_EQ(connects(), c.connects ? 1 : 0);
  }
}

TEST_F(StartConnectTest, SignedOutStartsDoNothing) {
  prefs->setBool("connect_at_start", true);
  start();
  EXPECT_TRUE(starter->decided());
  EXPECT_EQ(connects(), 0);
}

}  // namespace
}  // namespace quorvel
