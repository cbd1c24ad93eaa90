// The router builds the pages that exist and puts them on the stack; entry
// points whose page is not built yet change nothing on screen.
#include "shell/router.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "features/admin/admin_screen.h"
#include "features/apps/apps_screen.h"
#include "features/corp/corp_screen.h"
#include "features/servers/server_sheet.h"
#include "features/settings/settings_screen.h"
#include "features/support/new_ticket_screen.h"
#include "features/support/support_screen.h"
#include "features/support/ticket_screen.h"
#include "support/ui/screens_harness.h"

namespace quorvel {
namespace {

using test::settle;

// The fixture adds nothing to the screens harness; pages(), pageRouter and the state helpers all
// come from it.
class RouterTest : public test::ScreensTest {};

TEST_F(RouterTest, BuildsPagesAndSheetsOnTheStack) {
  offline();
  makeState();
  context(false);
  // A plain label sits at the bottom of the stack, so depth counts only the pages the router
  // pushes on top of it.
  pages().setBottom(std::make_unique<Gtk::Label>("главная"));
  // The stack stays shown at 460 by 900 for the whole test.
  test::Shown shown(pages(), 460, 900);
  Router& router = *pageRouter;

  router.openSettings();
  settle();
  EXPECT_NE(dynamic_cast<SettingsScreen*>(pages().top()), nullptr);
  router.openApps();
  settle();
  EXPECT_NE(dynamic_cast<AppsScreen*>(pages().top()), nullptr);
  // Settings and apps were both pushed and the bottom label is not counted, which gives a depth of
  // 2.
  EXPECT_EQ(pages().depth(), 2);
  router.openServerPicker();
  settle();
  // The server picker opens as a layer over the pages, so it is read through topLayer rather than
  // top.
  EXPECT_NE(dynamic_cast<ServerSheet*>(pages().topLayer()), nullptr);
  router.openAdmin();
  settle();
  EXPECT_NE(dynamic_cast<AdminScreen*>(pages().top()), nullptr);
  // Clearing between groups resets both depth and layers, so every count that follows starts from
  // zero.
  pages().clear();
  settle();
  router.openReferral();
  settle();
  ASSERT_EQ(pages().layers(), 1);
  // The referral sheet is found by its widget name inside the only layer, not by its type.
  EXPECT_NE(test::findNamed(*pages().topLayer(), "referral-sheet"), nullptr);
  pages().clear();
  settle();

  router.openSupport();
  settle();
  EXPECT_NE(dynamic_cast<SupportScreen*>(pages().top()), nullptr);
  router.openNewTicket();
  settle();
  EXPECT_NE(dynamic_cast<NewTicketScreen*>(pages().top()), nullptr);
  // The form gives its place to the new ticket's chat.
  router.replaceWithTicket(7, "Не подключается");
  settle();
  EXPECT_NE(dynamic_cast<TicketScreen*>(pages().top()), nullptr);
  // The support list and the ticket that replaced the form make two pages.
  EXPECT_EQ(pages().depth(), 2);
  router.openTicket(8, "Оплата");
  settle();
  EXPECT_NE(dynamic_cast<TicketScreen*>(pages().top()), nullptr);
  router.openCorp();
  settle();
  EXPECT_NE(dynamic_cast<CorpScreen*>(pages().top()), nullptr);
  // Support, the replacing ticket, ticket 8 and corp make four pages.
  EXPECT_EQ(pages().depth(), 4);
  pages().clear();
  settle();

  // Not built yet: nothing opens.
  router.startTour();
  settle();
  // After the clear, startTour adds neither a page nor a layer, so both counts stay at zero.
  EXPECT_EQ(pages().depth(), 0);
  EXPECT_EQ(pages().layers(), 0);
}

}  // namespace
}  // namespace quorvel
