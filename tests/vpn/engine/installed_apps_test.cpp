// Running programs from a `ps` stand-in that records how it was asked and
// prints what the real one would: one short command name per line.
#include <glib.h>
#include <gtest/gtest.h>

#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "vpn/installed_apps.h"

namespace quorvel {
namespace {

// Sets or removes USER for the object's lifetime and restores the earlier state on destruction;
// `had` is tracked apart from `saved` so that an unset variable comes back unset rather than set
// to an empty string.
class UserVariable {
 public:
  explicit UserVariable(const char* value) {
    if (const char* old = g_getenv("USER")) saved = old;
    had = g_getenv("USER") != nullptr;
    if (value)
      g_setenv("USER", value, TRUE);
    else
      g_unsetenv("USER");
  }
  ~UserVariable() {
    if (had)
      g_setenv("USER", saved.c_str(), TRUE);
    else
      g_unsetenv("USER");
  }

 private:
  std::string saved;
  bool had = false;
};

// A ps that prints `output` (a shell word list, one name per line) and ends
// with `code`.
void fakePs(test::DesktopSandbox& sandbox, const std::string& output, int code = 0) {
  test::writeFile(sandbox.path("ps-output"), output);
  // The script appends "ps" and its arguments to the calls log, so a test can check which options
  // were used, then prints the prepared file with cat and exits with `code`. Because the output is
  // kept in a file, the text reaches the caller byte for byte, including "\r" and a missing final
  // newline.
  sandbox.addScript("ps", "echo \"ps $*\" >> '" + sandbox.callsLog() + "'\n/bin/cat '" + sandbox.path("ps-output") +
                              "'\nexit " + std::to_string(code) + "\n");
}

// Runs loadInstalledApps to completion on the loop and copies its result out through a pointer,
// since the coroutine handed to runTask returns nothing.
std::vector<InstalledApp> load() {
  std::vector<InstalledApp> apps;
  test::runTask([](std::vector<InstalledApp>* out) -> Task<void> { *out = co_await loadInstalledApps(); }(&apps));
  return apps;
}

// The input mixes duplicates, padded names, an empty line, kernel threads whose names contain '/',
// shells in both cases, and the VPN's own tools. Going by the expected table below: "bash", "sh",
// "zsh", "fish", "ps", "quorvel", "xray", "sing-box", both kworker lines and the empty line are
// dropped. "Bash" is kept, so the shell filter is case-sensitive, and "  gnome-shell  " is
// trimmed.
const char* kProcesses =
    "systemd\n"
    "  gnome-shell  \n"
    "Xwayland\n"
    "firefox-esr\n"
    "firefox-esr\n"
    "bash\n"
    "Bash\n"
    "zsh\n"
    "kworker/0:1-events\n"
    "kworker/u16:2\n"
    "ps\n"
    "quorvel\n"
    "xray\n"
    "sing-box\n"
    "sh\n"
    "fish\n"
    "\n"
    "gnome-terminal-\n"
    "telegram-deskto\n"
    "pipewire-pulse\n"
    "ssh-agent\n"
    "gsd-media-keys\n"
    "gnome-keyring-d\n"
    "gvfsd\n"
    "gvfsd-fuse\n"
    "evolution-alarm\n"
    "at-spi2-registr\n"
    "Discord\n"
    "code\n"
    "xdg-desktop-por\n"
    "polkit-gnome-au\n"
    "my-xdg-tool\n"
    "GSD-not-system\n";

// The expected order is alphabetical without regard to case ("Bash" after "at-spi2-registr",
// "Discord" after "code"). "GSD-not-system" and "my-xdg-tool" are not system while
// "gsd-media-keys" and "xdg-desktop-por" are, so the system prefixes match only at the start and
// only in lower case.
TEST(InstalledApps, ListsDistinctNamesSortedWithSystemServicesMarked) {
  test::DesktopSandbox sandbox;
  UserVariable user("alice");
  fakePs(sandbox, kProcesses);
  auto apps = load();
  // With USER set, exactly one ps call is made, restricted to that user and printing bare command
  // names.
  EXPECT_EQ(sandbox.calls(), std::vector<std::string>{"ps -u alice -o comm="});

  struct Row {
    const char* name;
    bool system;
  };
  std::vector<Row> expected = {
      {"at-spi2-registr", true}, {"Bash", false},           {"code", false},
      {"Discord", false},        {"evolution-alarm", true}, {"firefox-esr", false},
      {"gnome-keyring-d", true}, {"gnome-shell", true},     {"gnome-terminal-", false},
      {"gsd-media-keys", true},  {"GSD-not-system", false}, {"gvfsd", true},
      {"gvfsd-fuse", true},      {"my-xdg-tool", false},    {"pipewire-pulse", true},
      {"polkit-gnome-au", true}, {"ssh-agent", true},       {"systemd", true},
      {"telegram-deskto", false}, {"xdg-desktop-por", true}, {"Xwayland", true},
  };
  // The size is asserted first so that the indexed loop below never reads past the end of `apps`.
  ASSERT_EQ(apps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(apps[i].appId, expected[i].name) << i;
    EXPECT_EQ(apps[i].label, expected[i].name) << i;
    EXPECT_EQ(apps[i].isSystem, expected[i].system) << expected[i].name;
  }
}

// Without USER the lister falls back to every process (-e); the kernel thread is still filtered
// out, leaving only firefox.
TEST(InstalledApps, WithoutAUserAllProcessesAreListed) {
  test::DesktopSandbox sandbox;
  UserVariable user(nullptr);
  fakePs(sandbox, "kworker/1:0H\nfirefox\n");
  auto apps = load();
  EXPECT_EQ(sandbox.calls(), std::vector<std::string>{"ps -e -o comm="});
  EXPECT_EQ(apps, (std::vector<InstalledApp>{{"firefox", "firefox", false}}));
}

// Exit code 1 with empty output yields an empty list rather than an exception.
TEST(InstalledApps, AFailingListerThatPrintsNothingGivesAnEmptyList) {
  test::DesktopSandbox sandbox;
  fakePs(sandbox, "", 1);
  EXPECT_TRUE(load().empty());
}

// The output is used even though ps exits with 1. "\r" is stripped and the final line without a
// newline is still read, so "vlc\r\nmpv" gives mpv and vlc, sorted.
TEST(InstalledApps, ALongerOutputEndingInAnErrorCodeStillCounts) {
  test::DesktopSandbox sandbox;
  fakePs(sandbox, "vlc\r\nmpv", 1);
  auto apps = load();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].appId, "mpv");
  EXPECT_EQ(apps[1].appId, "vlc");
}

// With the sandbox built with false, the test expects loadInstalledApps to throw when ps cannot be
// started, instead of returning an empty list.
TEST(InstalledApps, AListerThatCannotStartIsReported) {
  test::DesktopSandbox sandbox(false);
  bool failed = false;
  test::runTask([](bool* failed) -> Task<void> {
    try {
      co_await loadInstalledApps();
    } catch (const std::exception&) {
      *failed = true;
    }
  }(&failed));
  EXPECT_TRUE(failed);
}

TEST(InstalledApps, TheRealListerShowsThisTestProgram) {
  // No stand-in: the real ps, for the processes of whoever runs the tests.
  auto apps = load();
  bool found = false;
  // rfind(x, 0) == 0 tests whether "test_vpn_engine" starts with the listed name. Linux keeps at
  // most 15 characters of a command name, so a shortened name still matches.
  for (auto& a : apps) found = found || std::string("test_vpn_engine").rfind(a.appId, 0) == 0;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quorvel
