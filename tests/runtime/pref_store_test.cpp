#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "runtime/pref_store.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

int modeOf(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(PrefStore, TypedValuesSurviveAReopen) {
  test::TempDir dir;
  std::string path = dir.path() + "/cfg/quorvel/prefs.json";
  {
    PrefStore prefs(path);
    prefs.setString("auth_token", "t");
    prefs.setBool("whitelist_mode", true);
    prefs.setInt("dismissed_announcement", 12);
    prefs.setStringList("direct_apps", {"firefox", "Telegram"});
    prefs.setString("gone", "x");
    prefs.remove("gone");
  }
  PrefStore prefs(path);
  EXPECT_EQ(prefs.getString("auth_token"), "t");
  EXPECT_EQ(prefs.getBool("whitelist_mode"), true);
  EXPECT_EQ(prefs.getInt("dismissed_announcement"), 12);
  EXPECT_EQ(prefs.getStringList("direct_apps"), (std::vector<std::string>{"firefox", "Telegram"}));
  EXPECT_FALSE(prefs.contains("gone"));
  EXPECT_EQ(prefs.getString("missing"), std::nullopt);
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(dir.path() + "/cfg/quorvel"), 0700);
}

TEST(PrefStore, ReadOfAnotherTypeFails) {
  test::TempDir dir;
  PrefStore prefs(dir.file("prefs.json"));
  prefs.setString("route_mode", "smart");
  prefs.setInt("n", 1);
  prefs.setStringList("l", {"a"});
  EXPECT_THROW(prefs.getBool("route_mode"), PrefTypeError);
  EXPECT_THROW(prefs.getInt("route_mode"), PrefTypeError);
  EXPECT_THROW(prefs.getString("n"), PrefTypeError);
  EXPECT_THROW(prefs.getStringList("route_mode"), PrefTypeError);
  EXPECT_THROW(prefs.getString("l"), PrefTypeError);
}

TEST(PrefStore, UnreadableFileIsMovedAsideNotOverwritten) {
  for (std::string damaged : {std::string("{\"auth_token\": \"abc"), std::string("[1,2]"), std::string("\xff\xfe")}) {
    test::TempDir dir;
    std::string path = dir.file("prefs.json");
    test::writeFile(path, damaged);
    PrefStore prefs(path);
    EXPECT_FALSE(prefs.contains("auth_token")) << "starts signed out";
    ASSERT_FALSE(prefs.movedAside().empty());
    EXPECT_EQ(test::readFile(prefs.movedAside()), damaged) << "the damaged file is kept";
    prefs.setBool("tour_done_v2", true);
    EXPECT_EQ(PrefStore(path).getBool("tour_done_v2"), true);
  }
}

TEST(PrefStore, MissingConfigHomeFallsBackToTheUserDefault) {
  std::string path = PrefStore::defaultPath();
  EXPECT_NE(path.find("/quorvel/prefs.json"), std::string::npos);
  EXPECT_TRUE(g_path_is_absolute(path.c_str()));
}

TEST(PrefStore, KillingAWriterNeverLeavesTheStoreCorruptOrEmpty) {
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  {
    PrefStore prefs(path);
    prefs.setString("auth_token", "keep-me");
  }
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PrefStore prefs(path);
      std::vector<std::string> list(200, std::string(50, 'x'));
      for (long i = 0;; ++i) {
        prefs.setInt("counter", i);
        prefs.setStringList("servers_cache", list);
      }
    }
    usleep(std::uniform_int_distribution<int>(200, 20000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    PrefStore reopened(path);
    ASSERT_TRUE(reopened.movedAside().empty()) << "round " << round << ": the store was left unreadable";
    ASSERT_EQ(reopened.getString("auth_token"), "keep-me") << "round " << round;
  }
}

}  // namespace
}  // namespace quorvel
