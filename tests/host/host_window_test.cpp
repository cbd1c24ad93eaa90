// Starts the real client under the test display and looks at its window from
// outside, as a window manager would.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/async.h"
#include "runtime/process.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

std::string run(const std::vector<std::string>& argv) {
  gchar* out = nullptr;
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, nullptr, nullptr);
  std::string s = out ? out : "";
  g_free(out);
  return s;
}

std::vector<std::string> windowsOf(int pid) {
  std::string out = run({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Quorvel$"});
  std::vector<std::string> ids;
  gchar** lines = g_strsplit(out.c_str(), "\n", -1);
  for (gchar** l = lines; *l; ++l)
    if (**l) ids.emplace_back(*l);
  g_strfreev(lines);
  return ids;
}

class HostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display (make test provides Xvfb)";
    g_setenv("XDG_CONFIG_HOME", config.path().c_str(), TRUE);
  }
  std::shared_ptr<ChildProcess> start() {
    // The client's launch clean-up ends a core left behind and gives back
    // the desktop's proxy: here it must reach neither the cores of tests
    // running beside it nor this machine's settings.
    if (!g_file_test(bin.file("pkill").c_str(), G_FILE_TEST_EXISTS)) {
      for (const char* tool : {"pkill", "systemctl", "gsettings"}) test::writeFile(bin.file(tool), "#!/bin/sh\nexit 0\n", true);
      test::writeFile(bin.file("pgrep"), "#!/bin/sh\nexit 1\n", true);
    }
    ProcessSpec command{{std::string(QUORVEL_BUILD_DIR) + "/quorvel"}};
    command.extraEnv = {{"XDG_CONFIG_HOME", config.path()},
                        {"GSETTINGS_BACKEND", "keyfile"},
                        {"XDG_RUNTIME_DIR", runtime.path()},
                     {"QUORVEL_NO_KEYRING", "1"},
                     {"PATH", bin.path() + ":" + g_getenv("PATH")}};
    auto child = ChildProcess::start(command, nullptr, nullptr);
    children.push_back(child);
    return child;
  }
  void TearDown() override {
    for (auto& c : children) {
      c->terminate(true);
      test::spinUntil([&] { return !c->running(); }, 5000);
    }
  }
  test::TempDir config;
  test::TempDir runtime;
  test::TempDir bin;
  std::vector<std::shared_ptr<ChildProcess>> children;
};

TEST_F(HostWindow, OpensOneWindowTitledQuorvelAt1280x720) {
  auto child = start();
  std::vector<std::string> ids;
  ASSERT_TRUE(test::spinUntil([&] { return !(ids = windowsOf(child->pid())).empty(); }, 20000));
  ASSERT_EQ(ids.size(), 1u);
  std::string geometry = run({"xdotool", "getwindowgeometry", ids[0]});
  EXPECT_NE(geometry.find("Geometry: 1280x720"), std::string::npos) << geometry;
}

// Shells match a window to its menu entry by WM_CLASS (the desktop file's
// StartupWMClass) and show the icon the window carries.
TEST_F(HostWindow, WindowMatchesTheDesktopEntryAndCarriesTheApplicationIcon) {
  auto child = start();
  std::vector<std::string> ids;
  ASSERT_TRUE(test::spinUntil([&] { return !(ids = windowsOf(child->pid())).empty(); }, 20000));
  std::string props;
  ASSERT_TRUE(test::spinUntil(
      [&] {
        props = run({"xprop", "-id", ids[0], "WM_CLASS", "_NET_WM_ICON"});
        return props.find("_NET_WM_ICON(CARDINAL)") != std::string::npos;
      },
      10000))
      << props;
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"net.quorvel.Quorvel\", \"net.quorvel.Quorvel\""), std::string::npos) << props;
  // GTK hands the window manager several sizes of the set the build drew.
  EXPECT_NE(props.find("Icon (64 x 64)"), std::string::npos) << props.substr(0, 400);
}

TEST_F(HostWindow, EveryStartIsAnIndependentInstance) {
  auto first = start();
  auto second = start();
  EXPECT_TRUE(test::spinUntil([&] { return windowsOf(first->pid()).size() == 1 && windowsOf(second->pid()).size() == 1; },
                              20000))
      << run({"xdotool", "search", "--name", "Quorvel"}) << " pids " << first->pid() << " " << second->pid()
      << " running " << first->running() << second->running();
  EXPECT_TRUE(first->running());
  EXPECT_TRUE(second->running());
}

TEST(HostBinary, LinksTheModuleThroughRunpathBesideTheExecutable) {
  std::string dyn = run({"readelf", "-d", std::string(QUORVEL_BUILD_DIR) + "/quorvel"});
  EXPECT_NE(dyn.find("(NEEDED)             Shared library: [libquorvel_app.so]"), std::string::npos) << dyn;
  EXPECT_NE(dyn.find("(RUNPATH)            Library runpath: [$ORIGIN/lib]"), std::string::npos) << dyn;
}

}  // namespace
}  // namespace quorvel
