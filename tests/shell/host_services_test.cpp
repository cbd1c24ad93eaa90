// What the desktop offers the pages, without a host: a still window, a
// browser that is missing, the desktop's click.
#include "shell/host_services.h"

#include <gtest/gtest.h>

#include "platform/host_plugins.h"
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

}  // namespace
}  // namespace quorvel
