// The client program itself, as a person starts it in a Wayland session, on
// Weston's headless back end (no seat): its window, its own title bar, its
// first page, a clean exit on request and a quiet standard error.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <signal.h>

#include "wayland_app.h"

namespace quorvel::test {
namespace {

using ::testing::IsEmpty;

std::vector<std::string> warningLines(const std::string& text) {
  std::vector<std::string> out;
  gchar** lines = g_strsplit(text.c_str(), "\n", -1);
  for (gchar** l = lines; *l; ++l)
    if (strstr(*l, "WARNING") || strstr(*l, "CRITICAL") || strstr(*l, "ERROR")) out.emplace_back(*l);
  g_strfreev(lines);
  return out;
}

TEST(WaylandProgram, OpensAt1280x720UnderItsOwnTitleBarDrawsSignInAndExitsCleanly) {
  WestonSession wayland;
  ASSERT_TRUE(wayland.ok()) << wayland.error();
  TempDir home, bin;
  // The launch clean-up must reach neither this machine's proxy settings
  // nor the cores of tests running beside this one.
  for (const char* tool : {"pkill", "systemctl"}) writeFile(bin.file(tool), "#!/bin/sh\nexit 0\n", true);
  writeFile(bin.file("pgrep"), "#!/bin/sh\nexit 1\n", true);
  GSubprocess* client = wayland.startClient(
      {std::string(QUORVEL_BUILD_DIR) + "/quorvel"},
      {{"XDG_CONFIG_HOME", home.path()},
       {"GSETTINGS_BACKEND", "keyfile"},
       {"QUORVEL_NO_KEYRING", "1"},
       {"PATH", bin.path() + ":" + g_getenv("PATH")}},
      home.file("stderr.txt"));
  ASSERT_NE(client, nullptr);

  // The window settles at its first size with no decorations of GTK's own:
  // the top rows of the window are the module's title bar.
  std::unique_ptr<OutputPicture> pic;
  bool settled = spinUntil(
      [&] {
        if (!wayland.screenshot(home.file("out.png"))) return false;
        pic = std::make_unique<OutputPicture>(home.file("out.png"));
        return pic->ok() && pic->window.width == 1280 && pic->window.height == 720 && pic->windowColours() > 100;
      },
      40000);
  ASSERT_TRUE(pic && pic->ok());
  EXPECT_TRUE(settled) << "window " << pic->window.width << "x" << pic->window.height << ", "
                       << pic->windowColours() << " colours";
  // The shell matches the window to net.quorvel.Quorvel.desktop by its id.
  auto appIds = wayland.protocolLines(".set_app_id(");
  ASSERT_FALSE(appIds.empty());
  EXPECT_NE(appIds.back().find("\"net.quorvel.Quorvel\""), std::string::npos) << appIds.back();
  auto geometry = wayland.protocolLines(".set_window_geometry(");
  ASSERT_FALSE(geometry.empty());
  EXPECT_NE(geometry.back().find("(0, 0, 1280, 720)"), std::string::npos) << geometry.back();
  // The title bar's gradient runs from 0x0B1120 to 0x070B14; a header bar of
  // the desktop theme would be grey.
  for (int y : {3, 20, 38}) EXPECT_LE(channelDistance(pic->windowRgb(640, y), 0x090E1A), 8) << "row " << y;
  // The title bar's 1 px bottom line in Border 0x1E2A4A.
  EXPECT_LE(channelDistance(pic->windowRgb(640, 41), 0x1E2A4A), 8);

  // A termination request is an exit request: the client ends by itself.
  g_subprocess_send_signal(client, SIGTERM);
  bool done = false;
  g_subprocess_wait_async(
      client, nullptr, +[](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
  EXPECT_TRUE(spinUntil([&] { return done; }, 20000));
  if (!done) g_subprocess_force_exit(client);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(g_subprocess_get_if_exited(client));
  EXPECT_EQ(g_subprocess_get_exit_status(client), 0);
  g_object_unref(client);

  EXPECT_THAT(ownProblems(warningLines(readFile(home.file("stderr.txt")))), IsEmpty());
}

}  // namespace
}  // namespace quorvel::test
