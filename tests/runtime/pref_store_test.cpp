#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/pref_store.h"
#include "support/loop_test.h"

#include <cstdio>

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
    prefs.flush();
    EXPECT_EQ(PrefStore(path).getBool("tour_done_v2"), true);
  }
}

// Damaged while the store was open: the next write moves it aside too, and
// what the store held is not lost with it.
TEST(PrefStore, AFileDamagedLaterIsMovedAsideByTheNextWriteWithNothingLost) {
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  PrefStore prefs(path);
  prefs.setString("auth_token", "t");
  prefs.setString("route_mode", "off");
  prefs.flush();
  test::writeFile(path, "{\"auth_token\": ");
  prefs.setBool("tour_done_v2", true);
  prefs.flush();
  ASSERT_FALSE(prefs.movedAside().empty());
  EXPECT_EQ(test::readFile(prefs.movedAside()), "{\"auth_token\": ");
  PrefStore reopened(path);
  EXPECT_TRUE(reopened.movedAside().empty());
  EXPECT_EQ(reopened.getString("auth_token"), "t");
  EXPECT_EQ(reopened.getString("route_mode"), "off");
  EXPECT_EQ(reopened.getBool("tour_done_v2"), true);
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
        prefs.flush();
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

// ---- the file is written on a worker ----

// A change never waits for the disk or for another instance's write: here
// the settings folder is held locked the whole time, as by an instance in
// the middle of its write.
TEST(PrefStore, AChangeReturnsWhileTheFileIsBusyAndReachesItAfterwards) {
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  PrefStore prefs(path);
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);
  prefs.setString("route_mode", "off");
  prefs.setString("route_mode", "custom");
  prefs.setBool("tour_done_v2", true);
  EXPECT_EQ(prefs.getString("route_mode"), "custom") << "read back from memory at once";
  test::spinFor(100);
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << "nothing written under another's lock";
  close(folder);  // releases the lock
  // Without flush(): the loop takes in the write's end and sends the rest.
  ASSERT_TRUE(test::spinUntil([&] {
    std::string text = g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ? test::readFile(path) : "";
    return text.find("custom") != std::string::npos && text.find("tour_done_v2") != std::string::npos;
  }));
  PrefStore reopened(path);
  EXPECT_EQ(reopened.getString("route_mode"), "custom");
  EXPECT_EQ(reopened.getBool("tour_done_v2"), true);
}

// Values changed while a write is on its way: the write's end clears only
// what it wrote, so the later value is the one that stays. Each case is a
// run of changes to one key made back to back.
TEST(PrefStore, ALaterChangeMadeDuringAWriteIsNeverLost) {
  struct Case {
    const char* name;
    std::vector<std::optional<long long>> changes;  // none = removed
  };
  const Case cases[] = {
      {"set twice", {1, 2}},
      {"set, removed", {1, std::nullopt}},
      {"removed, set again", {1, std::nullopt, 3}},
      {"many", {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::string path = dir.file("prefs.json");
    PrefStore prefs(path);
    prefs.setString("auth_token", "t");
    for (const auto& v : c.changes) {
      if (v) prefs.setInt("counter", *v);
      else prefs.remove("counter");
      // Lets the write of the change before end in between, sometimes.
      g_main_context_iteration(nullptr, FALSE);
    }
    test::spinFor(50);
    prefs.flush();
    PrefStore reopened(path);
    EXPECT_EQ(reopened.getInt("counter"), c.changes.back());
    EXPECT_EQ(prefs.getInt("counter"), c.changes.back());
    EXPECT_EQ(reopened.getString("auth_token"), "t");
  }
}

// Closing the store (the program's exit, also on SIGTERM and SIGHUP) waits
// for the file: nothing set is lost, even with no loop run after the change.
TEST(PrefStore, ClosingWaitsForTheFile) {
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  for (int round = 0; round < 20; ++round) {
    {
      PrefStore prefs(path);
      prefs.setInt("round", round);
      prefs.setStringList("servers_cache", std::vector<std::string>(500, "vless://x@h:443"));
    }
    ASSERT_EQ(PrefStore(path).getInt("round"), round);
  }
}


// ---- several instances on one file ----

// Another instance of the store in a process of its own (tests/runtime/peer).
class Peer {
 public:
  explicit Peer(const std::string& path) {
    const char* argv[] = {QUORVEL_BUILD_DIR "/tests/quorvel-prefs-peer", path.c_str(), nullptr};
    int in = -1, out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, &in, &out, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    toPeer = fdopen(in, "w");
    fromPeer = fdopen(out, "r");
    EXPECT_EQ(read(), "ready");
  }
  ~Peer() {
    if (toPeer) fclose(toPeer);
    if (fromPeer) fclose(fromPeer);
    if (pid > 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      g_spawn_close_pid(pid);
    }
  }
  std::string ask(const std::string& line) {
    if (!toPeer) return "";
    fprintf(toPeer, "%s\n", line.c_str());
    fflush(toPeer);
    return read();
  }

 private:
  std::string read() {
    char buffer[4096];
    if (!fromPeer || !fgets(buffer, sizeof buffer, fromPeer)) return "";
    std::string text = buffer;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  GPid pid = 0;
  FILE* toPeer = nullptr;
  FILE* fromPeer = nullptr;
};

// Two stores that each read the file once and wrote their whole copy back
// undid each other's changes: a write now takes in what is on disk first.
TEST(PrefStore, TwoStoresWritingDifferentKeysKeepBoth) {
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  PrefStore first(path), second(path);
  first.setString("route_mode", "off");
  second.setInt("dismissed_announcement", 7);
  first.setBool("tour_done_v2", true);
  second.remove("selected_server");
  first.flush();
  second.flush();
  PrefStore reopened(path);
  EXPECT_EQ(reopened.getString("route_mode"), "off");
  EXPECT_EQ(reopened.getInt("dismissed_announcement"), 7);
  EXPECT_EQ(reopened.getBool("tour_done_v2"), true);
}

// Writes from this process and from another alternate on different keys;
// each store ends up with all of them, read from the file by its watch, and
// the file holds all of them.
TEST(PrefStore, TwoProcessesWritingDifferentKeysAgree) {
  struct Step {
    bool here;  // this process's store, else the peer's
    const char* key;
    const char* value;
  };
  const Step steps[] = {
      {true, "route_mode", "off"},
      {false, "selected_server", "vless://a"},
      {true, "api_domain", "m2.localhost"},
      {false, "route_mode", "custom"},  // the same key: the later write wins
      {true, "push_user_topic", "t1"},
  };
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  PrefStore here(path);
  here.follow();
  int heard = 0;
  auto listening = here.onOutsideChange([&] { ++heard; });
  Peer peer(path);
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.here ? "here " : "peer ") + step.key);
    if (step.here) {
      here.setString(step.key, step.value);
      here.flush();
      ASSERT_EQ(peer.ask(std::string("await ") + step.key + " " + step.value), "ok");
    } else {
      ASSERT_EQ(peer.ask(std::string("set ") + step.key + " " + step.value), "ok");
      ASSERT_TRUE(test::spinUntil([&] { return here.getString(step.key) == step.value; }))
          << "this store did not read the peer's write";
    }
  }
  const std::pair<const char*, const char*> expected[] = {
      {"route_mode", "custom"}, {"selected_server", "vless://a"}, {"api_domain", "m2.localhost"}, {"push_user_topic", "t1"}};
  PrefStore reopened(path);
  for (auto [key, value] : expected) {
    EXPECT_EQ(here.getString(key), value) << key;
    EXPECT_EQ(peer.ask(std::string("get ") + key), value) << key;
    EXPECT_EQ(reopened.getString(key), value) << key;
  }
  EXPECT_EQ(heard, 2) << "told once per write of the peer, never for its own";
  EXPECT_EQ(peer.ask("heard"), "3");
  EXPECT_EQ(peer.ask("quit"), "");
}

// A sign-out removes the token; the other instance reads that, and its next
// write does not bring the token back.
TEST(PrefStore, ASignOutInOneProcessReachesTheOther) {
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  PrefStore here(path);
  here.follow();
  here.setString("auth_token", "t");
  here.setString("me_cache", "{}");
  here.flush();
  Peer peer(path);
  ASSERT_EQ(peer.ask("get auth_token"), "t");

  ASSERT_EQ(peer.ask("remove auth_token"), "ok");
  ASSERT_EQ(peer.ask("remove me_cache"), "ok");
  ASSERT_TRUE(test::spinUntil([&] { return !here.contains("auth_token"); }));
  here.setString("route_mode", "off");
  here.flush();
  EXPECT_FALSE(PrefStore(path).contains("auth_token"));
  EXPECT_FALSE(PrefStore(path).contains("me_cache"));

  // And back: signing in here reaches the peer.
  here.setString("auth_token", "u");
  here.flush();
  EXPECT_EQ(peer.ask("await auth_token u"), "ok");
  here.remove("auth_token");
  here.flush();
  EXPECT_EQ(peer.ask("await auth_token -"), "ok");
}

// A key set by another instance a moment ago, not yet seen here, is still
// removed: the removal looks at the file.
TEST(PrefStore, RemovingAKeyAnotherStoreJustSetReachesTheFile) {
  test::TempDir dir;
  std::string path = dir.file("prefs.json");
  PrefStore first(path), second(path);
  first.setString("auth_token", "t");
  first.flush();
  ASSERT_FALSE(second.contains("auth_token"));
  second.remove("auth_token");
  second.flush();
  EXPECT_FALSE(PrefStore(path).contains("auth_token"));
}

}  // namespace
}  // namespace quorvel
