// What the desktop offers the pages, without a host: a still window, a
// browser that is missing, the desktop's click.
#include "shell/host_services.h"

#include <gtest/gtest.h>

#include <gtkmm/clipboard.h>

#include "kit/overlay/dialog.h"
#include "platform/host_plugins.h"
#include "runtime/async.h"
#include "shell/link_fallback.h"
#include "shell/page_stack.h"
#include "platform/window_control.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

TEST(HostServicesTest, TapPlaysQuietlyWithoutASoundServerAndCanBeReplaced) {
  test::ensureGtk();
  HostServices host;
  // The desktop's event-sound service may be missing (as here): no failure.
  host.playTap();
  int plays = 0;
  host.setTapPlayer([&] { ++plays; });
  host.playTap();
  host.playTap();
  host.setTapPlayer({});
  host.playTap();
  EXPECT_EQ(plays, 2);
}

TEST(HostServicesTest, UrlsGoToTheRegisteredOpenerOrNowhere) {
  HostServices none;
  EXPECT_FALSE(none.openUrl("https://quorvel.net"));

  struct Opener : UrlOpener {
    std::vector<std::string> seen;
    bool open(const std::string& url) override {
      seen.push_back(url);
      return true;
    }
  };
  HostPlugins plugins;
  auto opener = std::make_unique<Opener>();
  Opener* o = opener.get();
  plugins.urlOpener = std::move(opener);
  HostServices host(plugins);
  EXPECT_TRUE(host.openUrl("https://quorvel.net/#pay"));
  EXPECT_EQ(o->seen, std::vector<std::string>{"https://quorvel.net/#pay"});
  // Without a window control the window stands still.
  host.window().maximize();
  EXPECT_FALSE(host.window().isMaximized());
}

// No browser opened the page: the address goes to the fallback, which offers
// it in a dialog and copies it on request.
TEST(HostServicesTest, APageNoBrowserOpensIsOfferedToCopy) {
  test::ensureGtk();
  HostServices host;
  host.setUrlOpener([](const std::string&) { return false; });
  std::vector<std::string> offered;
  host.setOnOpenFailed([&](const std::string& url) { offered.push_back(url); });
  EXPECT_FALSE(host.openUrl("https://quorvel.localhost/#pay"));
  EXPECT_EQ(offered, std::vector<std::string>{"https://quorvel.localhost/#pay"});
  host.setUrlOpener([](const std::string&) { return true; });
  EXPECT_TRUE(host.openUrl("https://quorvel.localhost/"));
  EXPECT_EQ(offered.size(), 1u) << "an opened page needs nothing more";

  PageStack stack;
  test::Shown shown(stack, 480, 640);
  spawn(offerAddress(stack, "https://quorvel.localhost/#pay"), "page address");
  test::settle();
  auto* dialog = dynamic_cast<Dialog*>(stack.topLayer());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->actionButton().get_label(), "Скопировать адрес");
  dialog->actionButton().clicked();
  test::settle();
  EXPECT_EQ(stack.layers(), 0);
  EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), "https://quorvel.localhost/#pay");
}

}  // namespace
}  // namespace quorvel
