// The GNOME system proxy through real gsettings (keyfile backend in a
// temporary configuration folder), and where the engine keeps its files.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "build_config.h"
#include "engine_test_support.h"
#include "runtime/errors.h"
#include "vpn/linux_engine.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {
namespace {

// Runs a task to completion with runTask's default watchdog.
void run(Task<void> task) { test::runTask(std::move(task)); }

// A gsettings that records its arguments, then runs the real one.
void recordGsettings(test::DesktopSandbox& sandbox) {
  // The wrapper logs each call and then execs the real gsettings, so reads and writes still reach
  // the keyfile backend. An empty calls log therefore proves that the engine spawned no gsettings
  // process.
  std::string real = findProgram("gsettings");
  ASSERT_FALSE(real.empty()) << "gsettings is not installed";
  sandbox.addScript("gsettings", "echo \"gsettings $*\" >> '" + sandbox.callsLog() + "'\nexec '" + real + "' \"$@\"\n");
}

// Builds options with only the SOCKS and HTTP ports set.
EngineOptions ports(int socks, int http) {
  EngineOptions o;
  o.socksPort = socks;
  o.httpPort = http;
  return o;
}

// An expected setting in the printed form gsettingsGet returns: strings in single quotes, lists in
// brackets.
struct Read {
  const char* schema;
  const char* key;
  const char* value;
};

TEST(SystemProxy, OnWritesTheEightSettingsWithoutStartingATool) {
  test::DesktopSandbox sandbox;
  recordGsettings(sandbox);
  LinuxVpnEngine engine(ports(21080, 21081));
  run(engine.setSystemProxy(true));
  EXPECT_TRUE(sandbox.calls().empty()) << "written through the settings library, not eight processes";
  // SOCKS gets 21080; HTTP and HTTPS both get the HTTP port 21081; loopback hosts are excluded
  // through ignore-hosts.
  for (auto r : {Read{"org.gnome.system.proxy", "mode", "'manual'"},
                 Read{"org.gnome.system.proxy.socks", "host", "'127.0.0.1'"},
                 Read{"org.gnome.system.proxy.socks", "port", "21080"},
                 Read{"org.gnome.system.proxy.http", "host", "'127.0.0.1'"},
                 Read{"org.gnome.system.proxy.http", "port", "21081"},
                 Read{"org.gnome.system.proxy.https", "host", "'127.0.0.1'"},
                 Read{"org.gnome.system.proxy.https", "port", "21081"},
                 Read{"org.gnome.system.proxy", "ignore-hosts", "['localhost', '127.0.0.0/8', '::1']"}}) {
    EXPECT_EQ(sandbox.gsettingsGet(r.schema, r.key), r.value) << r.schema << " " << r.key;
  }
}

TEST(SystemProxy, WithoutGsettingsNothingHappensAndNothingFails) {
  // The sandbox is built with false and only `which` is linked, so gsettings cannot be found. The
  // call must still complete, leave mode at 'none' and write no saved-proxy file.
  test::DesktopSandbox sandbox(false);
  sandbox.linkTools({"which"});
  LinuxVpnEngine engine;
  run(engine.setSystemProxy(true));
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
  EXPECT_FALSE(g_file_test(engine.savedProxyPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST(SystemProxy, CleanupAtLaunchResetsOurProxyAndNeverRaises) {
  {
    test::DesktopSandbox sandbox;
    LinuxTunEngine engine(ports(21080, 21081));
    // The qualified call turns off virtual dispatch and runs the base class's setSystemProxy,
    // whatever LinuxTunEngine overrides.
    run(engine.LinuxVpnEngine::setSystemProxy(true));
    ASSERT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");
    // cleanupAtLaunch must put the mode back to 'none'.
    run(engine.cleanupAtLaunch());
    EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
  }
  {
    // No program can be started at all: still no failure.
    test::DesktopSandbox bare(false);
    LinuxTunEngine engine;
    // Here the test only requires cleanupAtLaunch to finish with no program available at all.
    run(engine.cleanupAtLaunch());
  }
}

TEST(SystemProxy, DisconnectWithNothingRunningSwitchesOffAndPublishes) {
  test::DesktopSandbox sandbox;
  LinuxTunEngine engine;
  run(engine.LinuxVpnEngine::setSystemProxy(true));
  // The log is attached after the proxy is set, so it sees only what disconnect publishes: a
  // single "disconnected".
  test::StatusLog log(engine);
  run(engine.disconnect());
  EXPECT_EQ(log.settled(), (std::vector<std::string>{"disconnected"}));
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
}

// With gsettings absent the connect still reaches connected; the proxy mode simply stays 'none'.
TEST(SystemProxy, ConnectWithoutGsettingsStillEndsConnected) {
  test::StandInCore core;
  ASSERT_TRUE(core.ok()) << core.error();
  test::DesktopSandbox sandbox(false);
  sandbox.linkTools({"which", "pkill"});
  LinuxTunEngine engine(test::standInOptions(core, sandbox));
  test::StatusLog log(engine);
  run(engine.connect(core.link(), true, {}));
  EXPECT_EQ(engine.status(), VpnStatus::connected);
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
  run(engine.disconnect());
  EXPECT_EQ(log.settled(), (std::vector<std::string>{"connecting", "connected", "disconnected"}));
}

// ---- where things live ----

TEST(EnginePlaces, CoreDirectoryDefaultsToTheBuildsOrBesideTheExecutable) {
  LinuxVpnEngine engine;
  // kCoreDir is a C string; a non-empty value wins, otherwise the folder "xray" next to the
  // running executable is used.
  if (*build::kCoreDir) {
    EXPECT_EQ(engine.xrayDir(), build::kCoreDir);
  } else {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    gchar* dir = g_path_get_dirname(exe);
    EXPECT_EQ(engine.xrayDir(), std::string(dir) + "/xray");
    g_free(dir);
    g_free(exe);
  }
  EngineOptions o;
  // An explicit coreDir in the options overrides both defaults.
  o.coreDir = "/opt/somewhere/xray";
  EXPECT_EQ(LinuxVpnEngine(o).xrayDir(), "/opt/somewhere/xray");
}

// Same save-and-restore pattern as for USER, applied to XDG_RUNTIME_DIR.
class RuntimeDir {
 public:
  explicit RuntimeDir(const char* value) {
    const char* old = g_getenv("XDG_RUNTIME_DIR");
    if (old) saved = old;
    had = old != nullptr;
    if (value)
      g_setenv("XDG_RUNTIME_DIR", value, TRUE);
    else
      g_unsetenv("XDG_RUNTIME_DIR");
  }
  ~RuntimeDir() {
    if (had)
      g_setenv("XDG_RUNTIME_DIR", saved.c_str(), TRUE);
    else
      g_unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::string saved;
  bool had = false;
};

// lstat reports a symlink's own mode rather than its target's. The result is masked to permission
// and special bits, and 0 is returned for a missing path, which never equals 0700.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(EnginePlaces, ConfigurationGoesIntoAPrivateRuntimeFolder) {
  test::TempDir runtime;
  RuntimeDir env(runtime.path().c_str());
  LinuxVpnEngine engine;
  // The engine creates "<runtime>/quorvel" with mode 0700 and keeps its configuration file there.
  EXPECT_EQ(engine.configPath(), runtime.path() + "/quorvel/quorvel-xray.json");
  EXPECT_EQ(modeOf(runtime.path() + "/quorvel"), 0700u);
}

TEST(EnginePlaces, AFolderSomeoneLinkedElsewhereIsNotUsed) {
  test::TempDir runtime, elsewhere;
  RuntimeDir env(runtime.path().c_str());
  // A "quorvel" symlink to another folder is planted first. The engine must pick a path inside
  // neither folder, in a directory with mode 0700.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (runtime.path() + "/quorvel").c_str()), 0);
  LinuxVpnEngine engine;
  std::string path = engine.configPath();
  EXPECT_EQ(path.find(runtime.path()), std::string::npos) << path;
  EXPECT_EQ(path.find(elsewhere.path()), std::string::npos) << path;
  gchar* dir = g_path_get_dirname(path.c_str());
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_TRUE(g_str_has_suffix(path.c_str(), "/quorvel-xray.json"));
  // Removes the folder the engine chose so that it does not outlive the test; g_rmdir succeeds
  // only if the folder is empty.
  g_rmdir(dir);
  g_free(dir);
}

// In a child with a temporary folder of its own: the folder the engine falls
// back on is one per user, which other runs of the tests (and a client) use
// too; this one removes it behind the engine's back.
TEST(EnginePlaces, WithoutARuntimeFolderAPrivateTemporaryOneIsUsed) {
  // Runs the child case in a separate process with TMPDIR pointing at a fresh folder. The child's
  // stdout lines are collected for up to 60 s and then checked for the four report lines; `all`
  // only feeds the failure message.
  test::TempDir tmp;
  std::vector<std::string> lines;
  auto child = test::startChildTest("ChildOfAnotherTest.UsesAPrivateTemporaryFolder", {{"TMPDIR", tmp.path()}},
                                    [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(test::spinUntil([&] { return !child->running(); }, 60000));
  std::string all;
  for (auto& l : lines) all += l + "\n";
  const std::string expected[] = {"folder under the temporary folder: yes", "folder mode: 700",
                                  "again under the temporary folder: yes", "again mode: 700"};
  for (const auto& line : expected) EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << all;
}

TEST(ChildOfAnotherTest, UsesAPrivateTemporaryFolder) {
  // Skipped unless QUORVEL_CHILD_TEST is set, which only startChildTest does.
  if (!test::inChildTest()) GTEST_SKIP() << "runs as the child of another test";
  // With XDG_RUNTIME_DIR unset, the engine falls back to g_get_tmp_dir. GLib caches that value,
  // which is why the case needs its own process with TMPDIR set from the start.
  RuntimeDir env(nullptr);
  LinuxVpnEngine engine;
  auto report = [](const char* what, const std::string& path) {
    gchar* dir = g_path_get_dirname(path.c_str());
    std::cout << what << " under the temporary folder: " << (g_str_has_prefix(dir, g_get_tmp_dir()) ? "yes" : "no")
              << std::endl;
    // std::oct makes the mode print as "700"; std::dec restores decimal output for later writes.
    std::cout << what << " mode: " << std::oct << modeOf(dir) << std::dec << std::endl;
    std::string out = dir;
    g_free(dir);
    return out;
  };
  std::string dir = report("folder", engine.configPath());
  // Removed behind the engine's back: the next use makes a new one.
  ASSERT_EQ(g_rmdir(dir.c_str()), 0);
  std::string again = report("again", engine.configPath());
  g_rmdir(again.c_str());
}

}  // namespace
}  // namespace quorvel
