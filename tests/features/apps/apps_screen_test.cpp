// The direct-apps picker: what it lists (through a stand-in `ps` on the
// PATH), how it orders and filters, and what it saves when it closes.
#include "features/apps/apps_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "kit/layout/list_row.h"
#include "support/ui/screens_harness.h"
#include "support/ui_find.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

std::vector<std::string> labels(const std::vector<InstalledApp>& apps) {
  std::vector<std::string> out;
  for (const auto& a : apps) out.push_back(a.label);
  return out;
}

TEST(ArrangeApps, RankThenLabelWithoutQueryAndOnlySystemLastWithOne) {
  std::vector<InstalledApp> apps = {
      {"zoom", "zoom", false},
      {"gnome-shell", "gnome-shell", true},
      {"Firefox", "Firefox", false},
      {"ru.sberbankmobile", "ru.sberbankmobile", false},
      {"anydesk", "anydesk", false},
      {"xdg-desktop-por", "xdg-desktop-por", true},
  };
  std::set<std::string> chosen = {"zoom"};
  EXPECT_EQ(labels(arrangeApps(apps, chosen, "")),
            (std::vector<std::string>{"zoom", "ru.sberbankmobile", "anydesk", "Firefox", "gnome-shell",
                                      "xdg-desktop-por"}));
  // A query drops the rank: the loaded order stays, ordinary programs first.
  EXPECT_EQ(labels(arrangeApps(apps, chosen, "  O ")),
            (std::vector<std::string>{"zoom", "Firefox", "ru.sberbankmobile", "gnome-shell", "xdg-desktop-por"}));
  EXPECT_EQ(labels(arrangeApps(apps, chosen, "fire")), std::vector<std::string>{"Firefox"});
  EXPECT_EQ(popularApps().size(), 22u);
}

TEST(MergeChosen, StoredButNotRunningAddedOnceAndCaseFolded) {
  std::vector<InstalledApp> running = {{"Telegram", "Telegram", false}, {"zoom", "zoom", false}};
  auto merged = mergeChosen(running, {"telegram", "obs", "obs", "zoom"});
  EXPECT_EQ(labels(merged), (std::vector<std::string>{"Telegram", "zoom", "obs"}));
  EXPECT_FALSE(merged.back().isSystem);
}

class AppsScreenTest : public test::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    savedPath = g_getenv("PATH") ? g_getenv("PATH") : "";
    g_setenv("PATH", bin.path().c_str(), TRUE);
  }
  void TearDown() override {
    shown.reset();
    ScreensTest::TearDown();
    g_setenv("PATH", savedPath.c_str(), TRUE);
  }
  // A `ps` that prints these process names, one a line (with the shell's
  // own printf: nothing else is on this PATH).
  void running(const std::vector<std::string>& names) {
    std::string script = "#!/bin/sh\n";
    for (const auto& n : names) script += "printf '%s\\n' '" + n + "'\n";
    test::writeFile(bin.file("ps"), script, true);
  }
  AppsScreen& open() {
    context();
    pages().setBottom(std::make_unique<Gtk::Label>("настройки"));
    shown = std::make_unique<test::Shown>(pages(), 460, 1000);
    pages().push(std::make_unique<AppsScreen>(context()));
    settle();
    auto* page = dynamic_cast<AppsScreen*>(pages().top());
    EXPECT_NE(page, nullptr);
    EXPECT_TRUE(spinUntil([&] { return page->list().phase() != LoadListView::Phase::loading; }, 10000));
    return *page;
  }
  std::vector<std::string> shownRows(AppsScreen& page) {
    std::vector<std::string> out;
    for (Gtk::Widget* w : page.list().rows().get_children()) {
      if (w->get_name() == "system-header") out.push_back("[Системные]");
      else if (auto* row = dynamic_cast<ListRow*>(w)) out.push_back(row->title());
    }
    return out;
  }
  ListRow* row(AppsScreen& page, const std::string& id) {
    return dynamic_cast<ListRow*>(test::findNamed(page.list().rows(), id));
  }

  test::TempDir bin;
  std::string savedPath;
  std::unique_ptr<test::Shown> shown;
};

TEST_F(AppsScreenTest, ListsRunningAndChosenProgramsWithTheSystemHeaderOnce) {
  running({"Telegram", "firefox", "gnome-shell", "pipewire", "bash", "kworker/0:1"});
  offline();
  prefs->setStringList("direct_apps", {"obs", "telegram"});
  makeState();
  auto& page = open();
  ASSERT_EQ(page.list().phase(), LoadListView::Phase::rows);
  // "obs" is chosen but not running: listed first with its box ticked; the
  // running "Telegram" differs from the chosen "telegram" in case only:
  // listed once, under its own name, unticked.
  EXPECT_EQ(shownRows(page),
            (std::vector<std::string>{"obs", "firefox", "Telegram", "[Системные]", "gnome-shell", "pipewire"}));
  ASSERT_NE(row(page, "obs"), nullptr);
  ASSERT_NE(row(page, "Telegram"), nullptr);
  EXPECT_TRUE(row(page, "obs")->chosen());
  EXPECT_FALSE(row(page, "Telegram")->chosen());
  EXPECT_EQ(test::shownText(page, "chosen-count"), "2");
  EXPECT_EQ(atk_object_get_role(row(page, "firefox")->get_accessible()->gobj()), ATK_ROLE_CHECK_BOX);

  // A query drops the rank; the system header stays only with a system entry.
  page.search().set_text("e");
  settle();
  EXPECT_EQ(shownRows(page),
            (std::vector<std::string>{"firefox", "Telegram", "[Системные]", "gnome-shell", "pipewire"}));
  page.search().set_text("fox");
  settle();
  EXPECT_EQ(shownRows(page), std::vector<std::string>{"firefox"});
}

TEST_F(AppsScreenTest, TogglingCountsAndClosingSavesSortedEvenWithoutChanges) {
  running({"firefox", "zoom"});
  offline();
  prefs->setStringList("direct_apps", {"zoom"});
  auto& st = makeState();
  auto& page = open();
  row(page, "firefox")->clicked();
  EXPECT_EQ(test::shownText(page, "chosen-count"), "2");
  EXPECT_TRUE(row(page, "firefox")->chosen());
  row(page, "zoom")->clicked();
  EXPECT_EQ(test::shownText(page, "chosen-count"), "1");
  row(page, "zoom")->clicked();
  pages().pop();
  ASSERT_TRUE(spinUntil([&] { return st.directApps().size() == 2; }));
  EXPECT_EQ(st.directApps(), (std::vector<std::string>{"firefox", "zoom"}));

  // Closed without a change: saved again as it was.
  int notes = 0;
  auto listening = st.addListener([&] { ++notes; });
  pages().push(std::make_unique<AppsScreen>(context()));
  settle();
  test::sendKey(shown->window, GDK_KEY_Escape);
  ASSERT_TRUE(spinUntil([&] { return notes > 0; }));
  EXPECT_EQ(st.directApps(), (std::vector<std::string>{"firefox", "zoom"}));
}

TEST_F(AppsScreenTest, AListingFailureShowsTheSentenceAndKeepsTheStoredChoice) {
  // No `ps` on the PATH: the lister cannot start.
  offline();
  prefs->setStringList("direct_apps", {"zoom", "obs"});
  auto& st = makeState();
  auto& page = open();
  ASSERT_EQ(page.list().phase(), LoadListView::Phase::error);
  EXPECT_EQ(page.list().errorText(), "Не удалось получить список приложений");
  EXPECT_FALSE(test::findNamed(page.list(), "retry")->get_visible());
  pages().pop();
  test::spinFor(300);
  EXPECT_EQ(st.directApps(), (std::vector<std::string>{"obs", "zoom"}));
}

TEST_F(AppsScreenTest, ClosingInCustomModeWhileConnectedReconnects) {
  running({"firefox"});
  offline();
  prefs->setString("route_mode", "custom");
  prefs->setStringList("direct_apps", {"firefox"});
  auto& st = makeState();
  st.status = VpnStatus::connected;
  auto& page = open();
  (void)page;
  pages().pop();
  // startVpn begins at once with `connecting` (here it then fails offline).
  ASSERT_TRUE(spinUntil([&] { return st.status != VpnStatus::connected; }, 20000))
      << "an unchanged list still reconnects";
  ASSERT_TRUE(spinUntil([&] { return st.status != VpnStatus::connecting; }, 30000));
}

}  // namespace
}  // namespace quorvel
