// The client on a compositor with a seat (Weston's X11 back end in a private
// Xvfb), pressed with the seat's pointer: the title bar's buttons maximise,
// restore, minimise and close through the compositor (closing while connected
// tears the connection down first), the drag area and the frame's edges start
// interactive moves and resizes, and text copied through GTK lands on the
// Wayland clipboard, where other programs read it.
#include <gmock/gmock.h>
#include <signal.h>

#include "features/referral/referral_sheet.h"
#include "kit/widgets/clipboard.h"
#include "wayland/wayland_app.h"

namespace quorvel::test {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

class SeatSession : public ::testing::Test {
 protected:
  void SetUp() override {
    WestonSession& w = waylandForThisProcess(WestonSession::Kind::withSeat);
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
    ASSERT_NE(gdk_display_get_default_seat(gdk_display_get_default()), nullptr);
    loggedProblems().clear();
    app = std::make_unique<WaylandApp>(w);
  }
  void TearDown() override { app.reset(); }
  // Requests of the client's toplevel that reached the compositor.
  std::vector<std::string> xdgRequests(const std::string& request) {
    std::vector<std::string> out;
    for (auto& l : app->wayland.protocolLines("xdg_toplevel@"))
      if (l.find(" -> ") == std::string::npos && l.find("." + request + "(") != std::string::npos) out.push_back(l);
    return out;
  }
  std::unique_ptr<WaylandApp> app;
};

TEST_F(SeatSession, DraggingTheTitleBarMovesAndAnEdgeResizes) {
  // A press and a pan in the drag area: one interactive move on the seat.
  Gtk::Widget& drag = app->named("drag-area");
  sendPointer(drag, GDK_BUTTON_PRESS, 300, 20);
  sendPointer(drag, GDK_MOTION_NOTIFY, 340, 40);
  sendPointer(drag, GDK_BUTTON_RELEASE, 340, 40);
  EXPECT_TRUE(spinUntil([&] { return xdgRequests("move").size() == 1; })) << app->wayland.protocolLog().size();
  EXPECT_THAT(xdgRequests("resize"), IsEmpty());

  // A press at the bottom-right corner: a resize from that corner (xdg-shell
  // edge 10 is bottom-right).
  Gtk::Widget& frame = app->named("desktop-frame");
  const int x = frame.get_allocated_width() - 2, y = frame.get_allocated_height() - 2;
  sendPointer(frame, GDK_BUTTON_PRESS, x, y);
  sendPointer(frame, GDK_BUTTON_RELEASE, x, y);
  ASSERT_TRUE(spinUntil([&] { return xdgRequests("resize").size() == 1; }));
  EXPECT_NE(xdgRequests("resize")[0].find(", 10)"), std::string::npos) << xdgRequests("resize")[0];
  EXPECT_THAT(xdgRequests("move"), SizeIs(1));
  EXPECT_THAT(loggedProblems(), IsEmpty());
}

TEST_F(SeatSession, TitleBarButtonsMaximiseRestoreAndMinimiseThroughTheCompositor) {
  int w = 0, h = 0;
  gtk_window_get_size(app->window, &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);

  // The maximised state comes back from the compositor in a configure.
  clickCentre(app->named("maximize"));
  ASSERT_TRUE(spinUntil([&] { return app->windowState() & GDK_WINDOW_STATE_MAXIMIZED; }));
  EXPECT_THAT(xdgRequests("set_maximized"), ::testing::SizeIs(1));
  settleWayland();
  gtk_window_get_size(app->window, &w, &h);
  EXPECT_EQ(w, 1600) << "maximised to the whole output";
  EXPECT_EQ(h, 1000);

  // The same button now restores.
  clickCentre(app->named("maximize"));
  ASSERT_TRUE(spinUntil([&] { return !(app->windowState() & GDK_WINDOW_STATE_MAXIMIZED); }));
  EXPECT_THAT(xdgRequests("unset_maximized"), ::testing::SizeIs(1));
  ASSERT_TRUE(spinUntil([&] {
    gtk_window_get_size(app->window, &w, &h);
    return w == 1280 && h == 720;
  })) << w << "x" << h;

  // xdg-shell reports no minimised state back; the request is what reaches it.
  clickCentre(app->named("minimize"));
  EXPECT_TRUE(spinUntil([&] { return xdgRequests("set_minimized").size() == 1; }));
  EXPECT_THAT(loggedProblems(), IsEmpty());
}

TEST_F(SeatSession, ClosingWhileConnectedDisconnectsFirstThenTheWindowGoes) {
  ASSERT_TRUE(app->core.ok()) << app->core.error();
  app->signIn();
  ASSERT_TRUE(spinUntil([&] { return app->root->showsHome(); }));
  runTask(app->state->startVpn(), 60000);
  ASSERT_EQ(app->state->status, VpnStatus::connected) << app->state->lastError.value_or("");
  EXPECT_EQ(app->sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");
  const int corePid = app->engine->corePid();
  ASSERT_GT(corePid, 0);

  // The title bar's close button: the window waits for the teardown, then goes.
  struct AtDestroy {
    LinuxTunEngine* engine;
    int corePid = -1;
    VpnStatus status = VpnStatus::connected;
  } atDestroy{app->engine};
  g_signal_connect(app->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* d = static_cast<AtDestroy*>(data);
                     d->corePid = d->engine->corePid();
                     d->status = d->engine->status();
                   }),
                   &atDestroy);
  clickCentre(app->named("close"));
  ASSERT_TRUE(spinUntil([&] { return app->destroyed; }, 30000));
  EXPECT_EQ(atDestroy.status, VpnStatus::disconnected) << "the window went before the tunnel";
  EXPECT_EQ(atDestroy.corePid, 0);
  EXPECT_EQ(app->sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
  EXPECT_TRUE(spinUntil([&] { return kill(corePid, 0) != 0; }, 5000)) << "the core outlived the window";
  EXPECT_THAT(loggedProblems(), IsEmpty());
}

TEST_F(SeatSession, CopiedTextIsOnTheWaylandClipboard) {
  const std::string link = "https://quorvel.net/r/ab12cd?utm=приглашение";
  copyText(link);
  settleWayland();
  EXPECT_EQ(app->wayland.clipboardText(), link);
  EXPECT_THAT(loggedProblems(), IsEmpty());
}

TEST_F(SeatSession, TheReferralSheetsCopyButtonPutsTheLinkOnTheWaylandClipboard) {
  app->signIn();
  settleWayland();
  // The sheet's content in the window, pressed with the seat's pointer.
  ReferralSheet sheet(app->api, app->state->service());
  Glib::wrap(GTK_BOX(app->view))->pack_end(sheet, false, false);
  ASSERT_TRUE(spinUntil([&] { return sheet.shown() == ReferralSheet::Shown::loaded; }));
  settleWayland();
  auto* link = dynamic_cast<Gtk::Label*>(findNamed(sheet, "referral-link"));
  ASSERT_NE(link, nullptr);
  const std::string expected = link->get_text();
  EXPECT_EQ(expected.rfind("https://m1.localhost:", 0), 0u) << expected;
  Gtk::Widget& copy = *findNamed(sheet, "referral-copy");
  ASSERT_TRUE(spinUntil([&] { return copy.get_mapped() && copy.get_allocated_height() > 1; }));
  clickCentre(copy);
  settleWayland();
  EXPECT_TRUE(sheet.copied());
  EXPECT_EQ(copy.get_accessible()->get_name(), "Ссылка скопирована");
  EXPECT_EQ(app->wayland.clipboardText(), expected);
  Glib::wrap(GTK_BOX(app->view))->remove(sheet);
  EXPECT_THAT(loggedProblems(), IsEmpty());
}

}  // namespace
}  // namespace quorvel::test
