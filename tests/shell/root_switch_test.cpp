// The root view shows the sign-in page or the home page by whether a sign-in
// token is stored, and switches by itself when the state announces a change.
#include "compose/app_root.h"
#include "features/home/home_screen.h"
#include "features/auth/login_screen.h"
#include "support/ui/screens_harness.h"

namespace quorvel::test {
namespace {

class RootSwitch : public ScreensTest {};

TEST_F(RootSwitch, SignInAndSignOutSwapTheBottomPageWithoutNavigation) {
  backend();
  makeState();
  QuorvelApp root(*state, host);
  EXPECT_FALSE(root.showsHome());
  EXPECT_NE(dynamic_cast<LoginScreen*>(root.bottomPage()), nullptr);

  // A page opened above the bottom one stays through the switch.
  root.pages().push(std::make_unique<Gtk::Label>("над всеми"));
  signIn();
  state->notify();
  settle();
  EXPECT_TRUE(root.showsHome());
  EXPECT_NE(dynamic_cast<HomeScreen*>(root.bottomPage()), nullptr);
  EXPECT_EQ(root.pages().depth(), 1);

  runTask(state->logout());
  settle();
  EXPECT_FALSE(root.showsHome());
  EXPECT_NE(dynamic_cast<LoginScreen*>(root.bottomPage()), nullptr);
  root.pages().pop();
  EXPECT_EQ(root.pages().depth(), 0);
}

TEST_F(RootSwitch, StoredTokenShowsHomeFromCachedDataAtOnce) {
  offline();
  prefs->setString("auth_token", "stored");
  prefs->setString("me_cache", R"({"email":"u@quorvel.test","status":"active","expire":null,
    "subscription_url":"https://m1.localhost/sub/1","is_admin":false,"devices_used":1,"devices_limit":3})");
  makeState();
  QuorvelApp root(*state, host);
  EXPECT_TRUE(root.showsHome());
  EXPECT_TRUE(state->account.has_value());
}

}  // namespace
}  // namespace quorvel::test
