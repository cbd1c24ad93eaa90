// What the connection controller relies on at the level of the contract.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {
namespace {

// The platform engine must be a LinuxTunEngine, disconnected, with no error, no tunnel, no apps,
// no link, no log and no core process.
TEST(EngineContract, ThePlatformEngineIsTheFullTunnelEngineInItsInitialState) {
  auto engine = VpnEngine::forPlatform();
  auto* tun = dynamic_cast<LinuxTunEngine*>(engine.get());
  ASSERT_NE(tun, nullptr);
  EXPECT_EQ(engine->status(), VpnStatus::disconnected);
  EXPECT_FALSE(engine->lastError().has_value());
  EXPECT_FALSE(engine->tunUp());
  EXPECT_TRUE(tun->tunApps().empty());
  EXPECT_EQ(tun->serverLink(), "");
  EXPECT_TRUE(tun->coreLog().empty());
  EXPECT_EQ(tun->corePid(), 0);
  // Production places and ports.
  EXPECT_EQ(tun->options().socksPort, 10808);
  EXPECT_EQ(tun->options().httpPort, 10809);
  EXPECT_EQ(tun->options().tunDir, "/var/lib/quorvel/user");
  EXPECT_EQ(tun->options().tunStartLimitMs, 15000u);
  EXPECT_EQ(tun->options().watchdogIntervalMs, 5000u);
  // The production options carry three probe targets.
  EXPECT_EQ(tun->options().probeTargets.size(), 3u);
}

// Permission is always granted here, and tunId keeps returning -1 however often it is asked.
TEST(EngineContract, PermissionIsGrantedAndThereIsNoTunnelIdentifier) {
  auto engine = VpnEngine::forPlatform();
  test::runTask([](VpnEngine* e) -> Task<void> {
    EXPECT_TRUE(co_await e->requestPermission());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(co_await e->tunId(), -1);
  }(engine.get()));
}

// Two syncStatus calls must publish nothing and leave the status disconnected.
TEST(EngineContract, SyncStatusChangesNothing) {
  auto engine = VpnEngine::forPlatform();
  test::StatusLog log(*engine);
  test::runTask([](VpnEngine* e) -> Task<void> {
    co_await e->syncStatus();
    co_await e->syncStatus();
  }(engine.get()));
  EXPECT_TRUE(log.settled().empty());
  EXPECT_EQ(engine->status(), VpnStatus::disconnected);
}

// Each of the two listeners must receive both "error" values. The status itself changes at once,
// inside the task.
TEST(EngineContract, ReportErrorPublishesLaterAndEveryTime) {
  auto engine = VpnEngine::forPlatform();
  test::StatusLog log(*engine);
  test::StatusLog second(*engine);
  test::runTask([](VpnEngine* e, test::StatusLog* log) -> Task<void> {
    co_await e->reportError();
    co_await e->reportError();
    // Nothing is delivered while the code that changed the status runs.
    EXPECT_TRUE(log->values().empty());
    // The status is already error even though no listener has received it yet.
    EXPECT_EQ(e->status(), VpnStatus::error);
  }(engine.get(), &log));
  EXPECT_EQ(log.settled(), (std::vector<std::string>{"error", "error"}));
  EXPECT_EQ(second.settled(), (std::vector<std::string>{"error", "error"}));
}

}  // namespace
}  // namespace quorvel
