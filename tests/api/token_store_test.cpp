// Where the sign-in token is kept when no Secret Service answers: a session
// bus without one (a private dbus-daemon here) and no bus at all both fall
// back to the preference file, without waiting.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "api/token_store.h"
#include "runtime/pref_store.h"
#include "support/loop_test.h"
#include "support/private_bus.h"

namespace quorvel {
namespace tokens_test {

using test::PrivateBus;

// Leaves the environment as the other API tests expect it.
class TokenKeeping : public ::testing::Test {
 protected:
  // The tests below change process-wide environment variables. Restoring them here keeps later
  // tests in the same run from reaching a real keyring or a stale bus.
  void TearDown() override {
    setenv("QUORVEL_NO_KEYRING", "1", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
};

TEST_F(TokenKeeping, ABusWithoutASecretServiceFallsBackToThePreferenceFile) {
  PrivateBus bus;
  // Without a dbus-daemon the case cannot be set up, so it is skipped rather than failed.
  if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon here: " << bus.reason;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  // Clearing this variable makes TokenStore try the Secret Service, so the fallback is what gets
  // exercised.
  unsetenv("QUORVEL_NO_KEYRING");
  test::TempDir dir;
  PrefStore prefs(dir.file("prefs.json"));
  {
    // Scoped so this store is destroyed before reopening. The reopened store can then only find
    // the token in the preference file, not in memory.
    TokenStore tokens(prefs);
    EXPECT_EQ(tokens.get(), std::nullopt);
    test::runTask(tokens.set("secret-token"), 10000);
    EXPECT_EQ(tokens.get(), "secret-token");
    EXPECT_EQ(prefs.getString("auth_token"), "secret-token");
  }
  TokenStore reopened(prefs);
  EXPECT_EQ(reopened.get(), "secret-token");
  test::runTask(reopened.clear(), 10000);
  EXPECT_EQ(reopened.get(), std::nullopt);
  // Clearing removes the key entirely rather than leaving an empty string.
  EXPECT_FALSE(prefs.contains("auth_token"));
}

TEST_F(TokenKeeping, NoBusAtAllFallsBackToThePreferenceFile) {
  // A path that does not exist stands for having no session bus at all.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-test-bus", 1);
  unsetenv("QUORVEL_NO_KEYRING");
  test::TempDir dir;
  PrefStore prefs(dir.file("prefs.json"));
  // A token already in the file is seen by get() straight after construction.
  prefs.setString("auth_token", "kept");
  TokenStore tokens(prefs);
  EXPECT_EQ(tokens.get(), "kept");
  test::runTask(tokens.set("next"), 10000);
  EXPECT_EQ(prefs.getString("auth_token"), "next");
}

TEST_F(TokenKeeping, TheStartUpReadGoesThroughTheLoopAndLaterWritesWin) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-test-bus", 1);
  unsetenv("QUORVEL_NO_KEYRING");
  test::TempDir dir;
  PrefStore prefs(dir.file("prefs.json"));
  prefs.setString("auth_token", "kept");
  TokenStore tokens(prefs);
  // load() goes through the loop. Loading again after set() must return the new value, not the one
  // read at start-up.
  test::runTask(tokens.load(), 10000);
  EXPECT_EQ(tokens.get(), "kept");
  test::runTask(tokens.set("next"), 10000);
  test::runTask(tokens.load(), 10000);
  EXPECT_EQ(tokens.get(), "next");
}

TEST_F(TokenKeeping, AValueOfAnotherTypeIsNoToken) {
  setenv("QUORVEL_NO_KEYRING", "1", 1);
  test::TempDir dir;
  PrefStore prefs(dir.file("prefs.json"));
  // A non-string value under the token key reads as no token instead of failing.
  prefs.setInt("auth_token", 5);
  TokenStore tokens(prefs);
  EXPECT_EQ(tokens.get(), std::nullopt);
}

}  // namespace tokens_test
}  // namespace quorvel
