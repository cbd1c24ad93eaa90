// Starts the real client under the test display and looks at its window from
// outside, as a window manager would.
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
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
  std::shared_ptr<ChildProcess> start(std::vector<std::pair<std::string, std::string>> env = {}) {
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
    for (auto& e : env) command.extraEnv.push_back(e);
    auto child = ChildProcess::start(
        command, [this](const std::string& line) { output += line + "\n"; },
        [this](int code) { exitCode = code; });
    children.push_back(child);
    return child;
  }
  void TearDown() override {
    for (auto& c : children) {
      c->terminate(true);
      test::spinUntil([&] { return !c->running(); }, 5000);
    }
  }
  std::string output;
  std::optional<int> exitCode;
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

// Closing the window and SIGTERM both end the run; with every GLib warning and
// critical made fatal, a handler disconnected twice or an object touched after
// it was freed would show as an abort instead of exit code 0.
TEST_F(HostWindow, StartAndCloseWithoutAWarning) {
  for (const char* how : {"close button", "SIGTERM"}) {
    SCOPED_TRACE(how);
    output.clear();
    exitCode.reset();
    // No accessibility bus under the test display: its warning is not ours.
    auto child = start({{"G_DEBUG", "fatal-warnings,fatal-criticals"}, {"NO_AT_BRIDGE", "1"}});
    std::vector<std::string> ids;
    ASSERT_TRUE(test::spinUntil([&] { return !(ids = windowsOf(child->pid())).empty(); }, 20000)) << output;
    // Let the start routine finish and the page draw.
    test::spinFor(1500);
    if (std::string(how) == "SIGTERM") {
      child->terminate();
    } else {
      // The title bar's own close button, at the top right of the undecorated window.
      run({"xdotool", "mousemove", "--window", ids[0], "1262", "18", "click", "1"});
    }
    ASSERT_TRUE(test::spinUntil([&] { return exitCode.has_value(); }, 20000)) << output;
    EXPECT_EQ(*exitCode, 0) << output;
  }
}

TEST(HostBinary, LinksTheModuleThroughRunpathBesideTheExecutable) {
  std::string dyn = run({"readelf", "-d", std::string(QUORVEL_BUILD_DIR) + "/quorvel"});
  EXPECT_NE(dyn.find("(NEEDED)             Shared library: [libquorvel_app.so]"), std::string::npos) << dyn;
  EXPECT_NE(dyn.find("(RUNPATH)            Library runpath: [$ORIGIN/lib]"), std::string::npos) << dyn;
}

}  // namespace
}  // namespace quorvel
