#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "runtime/pref_store.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

// The names in a folder, sorted.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> out;
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return out;
  while (const char* e = g_dir_read_name(d)) out.emplace_back(e);
  g_dir_close(d);
  std::sort(out.begin(), out.end());
  return out;
}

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
    // No half-written copy of the settings (token included) stays behind.
    ASSERT_EQ(entriesOf(dir.path()), std::vector<std::string>{"prefs.json"}) << "round " << round;
  }
}

TEST(PrefStore, OpeningRemovesLeftTemporaryCopiesOnly) {
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  test::writeFile(path, R"({"auth_token":"t"})");
  for (const char* name : {"prefs.json.Ab12Cd", "prefs.json.XXXXXX", "prefs.json.000000"})
    test::writeFile(dir.file(name), R"({"auth_token":"t"})");
  // Not copies of ours: other names, a link, a folder.
  for (const char* name : {"prefs.json.broken-1700000000", "prefs.json.Ab12C", "other.json.Ab12Cd", "prefs.json.Ab-2Cd"})
    test::writeFile(dir.file(name), "{}");
  ASSERT_EQ(symlink("prefs.json", dir.file("prefs.json.linkAB").c_str()), 0);
  ASSERT_EQ(g_mkdir(dir.file("prefs.json.dirABC").c_str(), 0700), 0);
  PrefStore prefs(path);
  EXPECT_EQ(prefs.getString("auth_token"), "t");
  EXPECT_EQ(entriesOf(dir.path()),
            (std::vector<std::string>{"other.json.Ab12Cd", "prefs.json", "prefs.json.Ab-2Cd", "prefs.json.Ab12C",
                                      "prefs.json.broken-1700000000", "prefs.json.dirABC", "prefs.json.linkAB"}));
}

// The folder is made private where it is ours; through a link chmod would
// change whatever the link points at.
TEST(PrefStore, TheFolderIsMadePrivateButNeverThroughALink) {
  test::TempDir dir;
  ASSERT_EQ(g_mkdir(dir.file("own").c_str(), 0755), 0);
  { PrefStore prefs(dir.file("own/prefs.json")); }
  EXPECT_EQ(modeOf(dir.file("own")), 0700);

  ASSERT_EQ(g_mkdir(dir.file("shared").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.file("shared").c_str(), dir.file("linked").c_str()), 0);
  {
    PrefStore prefs(dir.file("linked/prefs.json"));
    prefs.setString("k", "v");
  }
  EXPECT_EQ(modeOf(dir.file("shared")), 0755);
  EXPECT_EQ(modeOf(dir.file("shared/prefs.json")), 0600);
}

}  // namespace
}  // namespace quorvel
