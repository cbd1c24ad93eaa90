// The client on a compositor without a seat (Weston's headless back end):
// its pages draw at the window's size and nothing of ours warns. What needs
// a pointer is in seat/.
#include <gmock/gmock.h>

#include <algorithm>

#include "wayland_app.h"

namespace quorvel::test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

class WaylandSession : public ::testing::Test {
 protected:
  void SetUp() override {
    WestonSession& w = waylandForThisProcess(WestonSession::Kind::headless);
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_NE(gdk_display_get_default(), nullptr) << "GTK did not open the Wayland display";
    ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
    loggedProblems().clear();
    app = std::make_unique<WaylandApp>(w);
  }
  void TearDown() override { app.reset(); }
  std::vector<std::string> xdgRequests(const std::string& request) {
    std::vector<std::string> out;
    for (auto& l : app->wayland.protocolLines("xdg_toplevel@"))
      if (l.find(" -> ") == std::string::npos && l.find("." + request + "(") != std::string::npos) out.push_back(l);
    return out;
  }
  std::unique_ptr<WaylandApp> app;
};

TEST_F(WaylandSession, SignInThenHomeConnectedDraw) {
  // The sign-in page under our own title bar.
  auto signInPicture = app->picture("wayland-sign-in");
  ASSERT_TRUE(signInPicture && signInPicture->ok());
  EXPECT_EQ(signInPicture->window.width, 1280);
  EXPECT_EQ(signInPicture->window.height, 720);
  EXPECT_GT(signInPicture->windowColours(), 100u) << "the sign-in page looks blank";
  auto texts = app->texts();
  for (const char* t : {"Не подключено", "Вход по email", "Пришлём одноразовый код — пароль не нужен", "Получить код",
                        "Новым пользователям — 5 дней бесплатно"})
    EXPECT_THAT(texts, Contains(t));

  // Home, connected through the stand-in core.
  ASSERT_TRUE(app->core.ok()) << app->core.error();
  app->signIn();
  ASSERT_TRUE(spinUntil([&] { return app->root->showsHome(); }));
  runTask(app->state->startVpn(), 60000);
  ASSERT_EQ(app->state->status, VpnStatus::connected) << app->state->lastError.value_or("");
  ASSERT_TRUE(spinUntil([&] {
    auto t = app->texts();
    return std::count(t.begin(), t.end(), "Защищено") >= 2;  // the heading and the title bar's chip
  }));
  EXPECT_THAT(app->texts(), Contains("Сервисы РФ идут минуя VPN"));
  auto homePicture = app->picture("wayland-home-connected");
  ASSERT_TRUE(homePicture && homePicture->ok());
  EXPECT_GT(homePicture->windowColours(), 100u) << "the home page looks blank";
  EXPECT_EQ(app->sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");
  EXPECT_THAT(ownProblems(loggedProblems()), IsEmpty());
}

TEST_F(WaylandSession, WithoutASeatAMoveOrResizeAsksForNothing) {
  // Nothing can press on a compositor without a seat; should the title bar
  // or an edge ask for a move or resize anyway, there is no pointer to drive
  // it: nothing is sent and nothing complains.
  ASSERT_EQ(gdk_display_get_default_seat(gdk_display_get_default()), nullptr) << "the headless compositor has a seat";
  WindowControl& window = *pluginsOfView(app->view).windowControl;
  window.startMove(1, 300, 20, GDK_CURRENT_TIME);
  window.startResize(WindowEdge::southEast, 1, 1279, 719, GDK_CURRENT_TIME);
  settleWayland();
  EXPECT_THAT(xdgRequests("move"), IsEmpty());
  EXPECT_THAT(xdgRequests("resize"), IsEmpty());
  EXPECT_THAT(ownProblems(loggedProblems()), IsEmpty());
}

}  // namespace
}  // namespace quorvel::test
