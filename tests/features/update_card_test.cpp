// The update card's outcomes with the real self-update: a loopback HTTPS
// download server, a privilege-tool stand-in on PATH that records its
// arguments and answers as told, and the restart and exit replaced.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "features/home/home_cards.h"
#include "support/ui/screens_harness.h"
#include "support/ui_find.h"
#include "support/download_server.h"
#include "update/self_update.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

// Gives one element per line without the newline. A missing file yields an empty vector because
// the read loop never runs.
std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Builds a scratch tree: fake pkexec and apt-get in a bin directory put first on PATH, plus a fake
// installed program. installedBuild() points the self-update at them, and TearDown restores PATH
// and the default configuration.
class UpdateCardTest : public test::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    g_mkdir_with_parents(bin().c_str(), 0755);
    g_mkdir_with_parents((tools.path() + "/opt/quorvel").c_str(), 0755);
    // The fake pkexec writes each argument on its own line to pkexec.args and exits with the
    // number stored in pkexec.code. Tests read what the install was asked to run and choose its
    // answer.
    test::writeFile(bin() + "/pkexec",
                    "#!/bin/sh\n"
                    "printf '%s\\n' \"$@\" > '" + tools.file("pkexec.args") + "'\n"
                    "exit $(cat '" + tools.file("pkexec.code") + "')\n",
                    true);
    test::writeFile(bin() + "/apt-get", "#!/bin/sh\nexit 0\n", true);
    // When run, the fake installed program leaves the `restarted` file, which is how a test sees
    // the restart.
    test::writeFile(installed(), "#!/bin/sh\necho started > '" + tools.file("restarted") + "'\n", true);
    // Until a test changes it, the install answers 0, a success.
    answerInstall(0);
    // PATH is saved so TearDown can put it back; an unset PATH is saved as empty.
    oldPath = g_getenv("PATH") ? g_getenv("PATH") : "";
    // The bin directory comes first, so the fake tools shadow any real ones.
    g_setenv("PATH", (bin() + ":" + oldPath).c_str(), TRUE);
    offline();
    makeState();
    offer.build = 42;
    offer.version = "2.0.0";
    // The offer's URL is the loopback server, so both the download and the download-page fallback
    // use this address.
    offer.url = server.url();
  }
  void TearDown() override {
    // The card is dropped first, then PATH and the self-update defaults are restored, then the
    // base tears down.
    card.reset();
    g_setenv("PATH", oldPath.c_str(), TRUE);
    SelfUpdate::configure(SelfUpdateConfig::defaults());
    ScreensTest::TearDown();
  }

  // This test program counts as the installed one, with both tools present.
  void installedBuild() {
    // Without this call the card treats the program as a development build and only opens the
    // download page, as the first test shows.
    SelfUpdateConfig c = SelfUpdateConfig::defaults();
    c.installedProgram = installed();
    c.ownExecutable = installed();
    c.privilegeToolPaths = {bin() + "/pkexec"};
    c.packageToolPaths = {bin() + "/apt-get"};
    c.downloadDirectory = tools.path() + "/updates";
    // The server's own CA file lets the HTTPS download to loopback verify.
    c.caFile = server.caFile();
    // exit records the code instead of ending the test program.
    c.exit = [this](int code) { exits.push_back(code); };
    SelfUpdate::configure(c);
  }
  // Rewrites the code file that the fake pkexec reads on its next run.
  void answerInstall(int code) { test::writeFile(tools.file("pkexec.code"), std::to_string(code) + "\n"); }
  std::string bin() const { return tools.path() + "/bin"; }
  std::string installed() const { return tools.path() + "/opt/quorvel/quorvel"; }

  // The card's parts by the names it gives them.
  template <class T>
  T& part(const char* name) {
    // Looks the part up by name under the card; a miss is reported with that name.
    T* found = dynamic_cast<T*>(test::findNamed(*card, name));
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  TextButton& updateButton() { return part<TextButton>("update-button"); }
  ProgressLine& progressBar() { return part<ProgressLine>("update-bar"); }
  Gtk::Label& progressCaption() { return part<Gtk::Label>("update-progress"); }
  std::string note() { return test::shownText(*card, "update-note"); }

  UpdateCard& show() {
    card = std::make_unique<UpdateCard>(*state, host, pages().writes(), offer);
    shown = std::make_unique<test::Shown>(*card, 480, 220);
    // Every change of the progress label's text is appended to `captions`, so tests see each
    // caption shown, not just the last.
    progressCaption().property_label().signal_changed().connect(
        [this] { captions.push_back(progressCaption().get_text()); });
    return *card;
  }
  // Presses "Обновить" and waits until the card is idle again.
  void pressUpdate() {
    updateButton().clicked();
    // Waits up to 30 s for the card to stop downloading, whatever the outcome.
    ASSERT_TRUE(spinUntil([&] { return !card->downloading(); }, 30000));
    settle();
  }
  // Idle means not downloading, the button visible, and the bar and caption hidden.
  void expectIdle() {
    EXPECT_FALSE(card->downloading());
    EXPECT_TRUE(updateButton().get_visible());
    EXPECT_FALSE(progressBar().get_visible());
    EXPECT_FALSE(progressCaption().get_visible());
  }

  test::TempDir tools;
  test::DownloadServer server;
  std::string oldPath;
  std::vector<int> exits;
  AppUpdate offer;
  std::unique_ptr<UpdateCard> card;
  std::unique_ptr<test::Shown> shown;
  std::vector<std::string> captions;
};

// A development build opens the offer's URL and downloads nothing, so the server sees no
// connection and no caption ever changes.
TEST_F(UpdateCardTest, ADevelopmentBuildOpensTheDownloadPage) {
  auto& c = show();
  EXPECT_EQ(test::shownText(c, "update-title"), "Доступно обновление 2.0.0");
  EXPECT_EQ(note(), "Откроется страница загрузки новой версии");
  EXPECT_EQ(updateButton().text(), "Обновить");
  pressUpdate();
  EXPECT_EQ(opened, std::vector<std::string>{offer.url});
  EXPECT_EQ(server.connections(), 0) << "nothing is downloaded";
  EXPECT_TRUE(captions.empty()) << "no progress is shown";
  expectIdle();
}

TEST_F(UpdateCardTest, DownloadsWithProgressStopsTheVpnInstallsAndRestarts) {
  installedBuild();
  // The body is 256 KiB with a declared content length, so the card can turn the bytes received
  // into percentages.
  server.setReply({200, test::patternBody(256 * 1024), test::DownloadServer::Framing::contentLength, std::nullopt,
                   8 * 1024});
  auto& c = show();
  EXPECT_EQ(note(),
            "Скачается и установится само, приложение перезапустится. Система спросит пароль компьютера");
  // The checks below run right after the click, before the loop spins. The card is already
  // downloading and the bar has no fraction.
  updateButton().clicked();
  // At once: the bar runs without a position and the caption has no figure.
  EXPECT_TRUE(c.downloading());
  EXPECT_FALSE(updateButton().get_visible());
  EXPECT_TRUE(progressBar().get_visible());
  EXPECT_FALSE(progressBar().fraction().has_value());
  EXPECT_EQ(test::shownText(c, "update-progress"), "Скачивание…");
  ASSERT_TRUE(spinUntil([&] { return !c.downloading(); }, 30000));

  // Percentages only grow and end at 100.
  ASSERT_FALSE(captions.empty());
  // Starting at -1 lets the first percentage, even 0, pass the check that values never fall.
  int last = -1;
  for (const auto& t : captions) {
    // The bare caption, shown before any percentage, is skipped.
    if (t == "Скачивание…") continue;
    ASSERT_EQ(t.rfind("Скачивание… ", 0), 0u) << t;
    ASSERT_EQ(t.back(), '%') << t;
    // The number is parsed from after the prefix; stoi stops at the percent sign, so "Скачивание…
    // 37%" gives 37.
    int pct = std::stoi(t.substr(std::string("Скачивание… ").size()));
    EXPECT_GE(pct, last);
    last = pct;
  }
  EXPECT_EQ(last, 100);

  // At least one disconnect must be counted before the install runs.
  EXPECT_GE(engine->count("disconnect"), 1) << "the VPN is stopped before installing";
  auto args = readLines(tools.file("pkexec.args"));
  // The install is asked for exactly five arguments: apt-get, install, -y, --allow-downgrades and
  // the downloaded file. That file's content must equal the served body.
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "apt-get");
  EXPECT_EQ(args[1], "install");
  EXPECT_EQ(args[2], "-y");
  EXPECT_EQ(args[3], "--allow-downgrades");
  EXPECT_EQ(test::readFile(args[4]), test::patternBody(256 * 1024));
  // The restart runs the fake installed program, and then exit is called once with 0. Nothing is
  // opened.
  ASSERT_TRUE(spinUntil([&] { return g_file_test(tools.file("restarted").c_str(), G_FILE_TEST_EXISTS); }, 10000));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCardTest, ARefusedPasswordLeavesTheCardIdleWithTheHint) {
  installedBuild();
  server.setReply({200, test::patternBody(4096)});
  // Exit codes 126 and 127 both count as a refused password: the card goes idle with the hint and
  // neither opens the page nor exits. Each pass builds a new card with show().
  for (int code : {126, 127}) {
    answerInstall(code);
    auto& c = show();
    pressUpdate();
    EXPECT_EQ(note(), "Нужен пароль компьютера — нажмите «Обновить» ещё раз") << code;
    expectIdle();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(exits.empty());
  }
  // The next press clears the hint while it runs.
  answerInstall(126);
  updateButton().clicked();
  EXPECT_EQ(note(),
            "Скачается и установится само, приложение перезапустится. Система спросит пароль компьютера");
  ASSERT_TRUE(spinUntil([&] { return !card->downloading(); }, 30000));
}

// A 404, a body shorter than its declared length, and an install exit of 100 all fall back to
// opening the download page, keep the normal note and never exit.
TEST_F(UpdateCardTest, OtherFailuresOpenTheDownloadPage) {
  installedBuild();
  struct Case {
    const char* what;
    test::DownloadServer::Reply reply;
    int installCode;
  } cases[] = {
      {"status 404", {404, "missing"}, 0},
      {"short body", {200, std::string(1000, 'x'), test::DownloadServer::Framing::contentLength, 5000}, 0},
      {"install failed", {200, test::patternBody(2048)}, 100},
  };
  for (const auto& c : cases) {
    // `opened` is cleared on each pass so each case checks only its own fallback.
    opened.clear();
    server.setReply(c.reply);
    answerInstall(c.installCode);
    show();
    pressUpdate();
    EXPECT_EQ(opened, std::vector<std::string>{offer.url}) << c.what;
    EXPECT_EQ(note(),
              "Скачается и установится само, приложение перезапустится. Система спросит пароль компьютера")
        << c.what << ": the failure's text is not shown";
    expectIdle();
  }
  EXPECT_TRUE(exits.empty());
}

// Destroying the window and the card mid-download must not stop the update. Its later progress is
// ignored, and the exit still arrives.
TEST_F(UpdateCardTest, AClosedCardIgnoresLateProgress) {
  installedBuild();
  // 512 KiB keeps the download running while the card is destroyed.
  server.setReply({200, test::patternBody(512 * 1024), test::DownloadServer::Framing::contentLength, std::nullopt,
                   4 * 1024});
  auto& c = show();
  updateButton().clicked();
  ASSERT_TRUE(c.downloading());
  // The window goes before the card it shows.
  shown.reset();
  card.reset();
  // The update goes on to its end without the card.
  ASSERT_TRUE(spinUntil([&] { return !exits.empty(); }, 30000));
}

}  // namespace
}  // namespace quorvel
