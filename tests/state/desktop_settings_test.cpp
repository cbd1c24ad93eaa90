// The desktop's settings: the autostart entry read from and written to its
// file, connect at start and notifications in the preference store.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/client.h"
#include "api/endpoints.h"
#include "runtime/errors.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "state/autostart.h"
#include "support/loop_test.h"
#include "support/scripted_engine.h"

namespace quorvel {
namespace {

// This reads the whole file into a string; a file that cannot be opened yields an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Autostart, WritesTheEntryReadsItBackAndRemovesIt) {
  test::TempDir dir;
  Autostart entry(dir.file("autostart"), "/opt/quorvel/quorvel");
  EXPECT_EQ(entry.path(), dir.file("autostart") + "/net.quorvel.Quorvel.desktop");
  EXPECT_FALSE(entry.enabled());
  entry.enable();
  EXPECT_TRUE(entry.enabled());
  std::string text = slurp(entry.path());
  // Each line only has to appear somewhere in the file; order and other keys are not checked.
  for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Exec=/opt/quorvel/quorvel\n",
                           "Icon=net.quorvel.Quorvel\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  entry.disable();
  EXPECT_FALSE(g_file_test(entry.path().c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(entry.enabled());
  // A second disable on a missing file must not throw.
  entry.disable();  // nothing there: nothing to do
}

TEST(Autostart, TheFileDecidesEvenWhenChangedElsewhere) {
  struct Case {
    const char* text;
    bool enabled;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=quorvel\n", true},
      {"[Desktop Entry]\nType=Application\nExec=quorvel\nHidden=true\n", false},
      {"[Desktop Entry]\nType=Application\nExec=quorvel\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nType=Application\nExec=quorvel\nX-GNOME-Autostart-enabled=true\nHidden=false\n", true},
      {"not a desktop entry", false},
  };
  test::TempDir dir;
  // Here the folder itself is used, so the file is written straight into an existing directory.
  Autostart entry(dir.path(), "/opt/quorvel/quorvel");
  for (const auto& c : cases) {
    // Each case overwrites the file, and enabled() must read it afresh each time.
    ASSERT_TRUE(g_file_set_contents(entry.path().c_str(), c.text, -1, nullptr));
    EXPECT_EQ(entry.enabled(), c.enabled) << c.text;
  }
}

TEST(Autostart, ExecQuotesWhatTheDesktopWouldSplit) {
  // A space makes the path quoted; a $ gets a backslash that is itself doubled inside the quotes;
  // a % is doubled even without quotes.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/quorvel/quorvel", "/opt/quorvel/quorvel"},
      {"/home/a b/quorvel", R"("/home/a b/quorvel")"},
      {"/home/a$b/quorvel", R"("/home/a\\$b/quorvel")"},
      {"/home/50%/quorvel", "/home/50%%/quorvel"},
  };
  for (auto [program, exec] : cases) EXPECT_EQ(Autostart::execArgument(program), exec) << program;
}

TEST(Autostart, AFolderThatCannotBeMadeFailsWithTheSentence) {
  test::TempDir dir;
  // An empty file at the folder's path keeps enable from creating the folder.
  ASSERT_TRUE(g_file_set_contents(dir.file("autostart").c_str(), "", 0, nullptr));  // a file in the way
  Autostart entry(dir.file("autostart"), "/opt/quorvel/quorvel");
  try {
    entry.enable();
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_EQ(userText(e), "Не удалось включить запуск при входе");
  }
}

class DesktopSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are set before the client and state are built, and XDG_CONFIG_HOME places the
    // autostart folder under dir/config, as the test checks.
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    g_setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), TRUE);
    api = std::make_unique<ApiClient>(*prefs, EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, 9, ""});
    state = std::make_unique<AppState>(*api, *prefs, std::make_unique<test::ScriptedEngine>());
    listening = state->addListener([this] { ++announced; });
  }
  test::TempDir dir;
  // dir is declared before prefs, so its path exists when this initializer runs.
  std::unique_ptr<PrefStore> prefs = std::make_unique<PrefStore>(dir.file("prefs.json"));
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AppState> state;
  ChangeNotifier::Listening listening;
  int announced = 0;
};

TEST_F(DesktopSettings, SwitchesAreStoredAndAnnounced) {
  EXPECT_FALSE(state->connectAtStart());
  EXPECT_TRUE(state->notificationsOn());
  EXPECT_FALSE(state->startsAtLogin());

  state->setConnectAtStart(true);
  state->setNotificationsOn(false);
  state->setStartsAtLogin(true);
  // Each setter announces exactly once, so three calls give 3.
  EXPECT_EQ(announced, 3);
  EXPECT_EQ(prefs->getBool("connect_at_start"), true);
  EXPECT_EQ(prefs->getBool("notifications"), false);
  EXPECT_TRUE(g_file_test(dir.file("config/autostart/net.quorvel.Quorvel.desktop").c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_TRUE(state->startsAtLogin());

  // Removed elsewhere (the desktop's own settings): the state reads the file.
  g_unlink(dir.file("config/autostart/net.quorvel.Quorvel.desktop").c_str());
  EXPECT_FALSE(state->startsAtLogin());

  // A value of another type reads as the default.
  prefs->setString("notifications", "yes");
  // Since the stored string is not a bool, notifications read as the default of on.
  EXPECT_TRUE(state->notificationsOn());
}

}  // namespace
}  // namespace quorvel
