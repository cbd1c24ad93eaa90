// The whole road of a connect on loopback: the local backend hands out a
// subscription that starts with a stand-in VLESS server, the real engine runs
// a real core and points the sandbox's system proxy at it.
#include <gmock/gmock.h>
#include <signal.h>

#include "controller_harness.h"
#include "support/core_engine_options.h"
#include "support/devserver_process.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(EndToEnd, SignInConnectLoseTheCoreTwiceReconnectAndStop) {
  test::DesktopSandbox sandbox;
  test::StandInCore core;
  ASSERT_TRUE(core.ok()) << core.error();
  test::DevServer server({"--extra-link", core.link()});
  g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);

  test::TempDir dir;
  PrefStore prefs(dir.file("prefs.json"));
  const std::string token = server.tokenFor("user@quorvel.test");
  prefs.setString("auth_token", token);
  ApiClient api(prefs, EndpointConfig{test::kTestMirrors, server.port(), server.caFile()});
  auto owned = std::make_unique<LinuxTunEngine>(test::standInOptions(core, sandbox));
  LinuxTunEngine* engine = owned.get();
  auto state = std::make_unique<AppState>(api, prefs, std::move(owned));

  testing::internal::CaptureStdout();
  test::run(state->refreshAccount());
  ASSERT_TRUE(state->account);
  ASSERT_TRUE(state->account->isActive());

  // First connect: the server list comes from the subscription.
  test::run(state->startVpn(), 60000);
  ASSERT_EQ(state->status, VpnStatus::connected) << state->lastError.value_or("");
  ASSERT_TRUE(state->connectedServer);
  EXPECT_EQ(state->connectedServer->url, core.link());
  EXPECT_EQ(engine->status(), VpnStatus::connected);
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");
  EXPECT_GE(core.requestsThroughServer(), 1u);

  // The core dies: the drop is confirmed and reconnected once, through the
  // same server.
  const int pid = engine->corePid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(test::spinUntil(
      [&] { return state->status == VpnStatus::connected && engine->corePid() != 0 && engine->corePid() != pid; },
      30000));
  EXPECT_EQ(state->connectedServer->url, core.link());
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");

  // It dies again within the minute: the drop is confirmed and shown.
  ASSERT_EQ(kill(engine->corePid(), SIGKILL), 0);
  ASSERT_TRUE(test::spinUntil([&] { return state->status == VpnStatus::disconnected; }, 10000));
  EXPECT_FALSE(state->connectedServer);
  EXPECT_EQ(engine->status(), VpnStatus::disconnected);
  EXPECT_TRUE(test::spinUntil([&] { return sandbox.gsettingsGet("org.gnome.system.proxy", "mode") == "'none'"; }));

  // Connect again, then stop.
  test::run(state->startVpn(), 60000);
  ASSERT_EQ(state->status, VpnStatus::connected) << state->lastError.value_or("");
  test::run(state->stopVpn(), 20000);
  EXPECT_EQ(state->status, VpnStatus::disconnected);
  EXPECT_FALSE(state->lastError);
  EXPECT_EQ(engine->status(), VpnStatus::disconnected);
  EXPECT_EQ(engine->corePid(), 0);
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
  test::spinFor(1500);  // the teardown check finds nothing to repeat
  EXPECT_EQ(state->status, VpnStatus::disconnected);

  const std::string out = testing::internal::GetCapturedStdout();
  auto lines = test::vpnLines(out);
  const std::string name = state->activeServer() ? state->activeServer()->displayName() : "";
  EXPECT_THAT(lines, Contains("подключаюсь к " + name + " (попытка 1)"));
  EXPECT_THAT(lines, Contains("подключаюсь к " + name + " (попытка 2)"));
  EXPECT_THAT(lines, Contains("подключаюсь к " + name + " (попытка 3)"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "защищено: туннель поднят"), 3);
  EXPECT_THAT(lines, Contains("туннель пропал — переподключаюсь"));
  EXPECT_THAT(lines, Contains("туннель пропал — показываю «Не подключено»"));
  // Nothing secret in the log.
  EXPECT_THAT(out, Not(HasSubstr("vless://")));
  EXPECT_THAT(out, Not(HasSubstr(token)));
  EXPECT_THAT(out, Not(HasSubstr("user@quorvel.test")));

  state.reset();
  test::spinFor(300);
}

}  // namespace
}  // namespace quorvel
