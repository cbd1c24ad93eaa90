// Self-update: the streamed HTTPS download into the private directory, the
// installation through a pkexec stand-in and the detached restart.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/endpoints.h"
#include "runtime/errors.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/download_server.h"
#include "support/loop_test.h"
#include "update/self_update.h"

namespace quorvel {
namespace {

// A file that cannot be opened gives an empty vector. Lines lose their newline.
std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void appendLine(const std::string& path, const std::string& line) { std::ofstream(path, std::ios::app) << line << "\n"; }

// Rethrowing lets the catch clauses test the stored type. Any other exception type counts as not
// cancelled.
bool isCancelled(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UpdateCancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

// True when the failure is GIO's TLS refusal of the peer's certificate.
bool isCertificateRefusal(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const GioError& e) {
    return e.domain() == G_TLS_ERROR && e.code() == G_TLS_ERROR_BAD_CERTIFICATE;
  } catch (...) {
    return false;
  }
}

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// lstat reports a symlink itself rather than its target. A missing path gives 0, and the mask
// keeps the permission, setuid, setgid and sticky bits, so a private directory reads 0700.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Returns names only, without . and .. entries. A missing directory gives an empty list, which the
// failure tests read as nothing left behind.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return names;
  while (const char* name = g_dir_read_name(d)) names.push_back(name);
  g_dir_close(d);
  return names;
}

// An engine whose disconnect leaves a line in the shared event log, so the
// order of "VPN off" and the installation can be checked.
class LoggingEngine : public VpnEngine {
 public:
  explicit LoggingEngine(std::string log) : log(std::move(log)) {}
  // Counts calls across the whole test, not per update.
  int disconnects = 0;
  Task<void> connect(std::string, bool, std::vector<std::string>) override {
    setStatus(VpnStatus::connected);
    co_return;
  }
  // The line is logged before the status changes, so the event log places the disconnect where
  // stopVpn ran it.
  Task<void> disconnect() override {
    ++disconnects;
    appendLine(log, "disconnect");
    setStatus(VpnStatus::disconnected);
    co_return;
  }
  Task<void> cleanupAtLaunch() override { co_return; }

 private:
  std::string log;
};

class SelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    g_mkdir_with_parents(bin().c_str(), 0755);
    g_mkdir_with_parents((tmp.path() + "/opt/quorvel").c_str(), 0755);
    // The privilege tool stand-in: records its arguments, one a line, adds
    // an entry to the event log and answers with the code the test chose.
    test::writeFile(bin() + "/pkexec",
                    "#!/bin/sh\n"
                    "printf '%s\\n' \"$@\" > '" + tmp.file("pkexec.args") + "'\n"
                    "echo pkexec >> '" + eventLog() + "'\n"
                    "exit $(cat '" + tmp.file("pkexec.code") + "')\n",
                    true);
    answerInstall(0);
    // The installed program stand-in: notes that it ran and with what.
    test::writeFile(installed(),
                    "#!/bin/sh\n"
                    "echo \"started $#\" > '" + tmp.file("restarted.tmp") + "'\n"
                    "echo \"$PPID\" >> '" + tmp.file("restarted.tmp") + "'\n"
                    "mv '" + tmp.file("restarted.tmp") + "' '" + tmp.file("restarted") + "'\n"
                    "echo done >> '" + tmp.file("restarts.log") + "'\n",
                    true);
    oldPath = g_getenv("PATH") ? g_getenv("PATH") : "";
    g_setenv("PATH", (bin() + ":" + oldPath).c_str(), TRUE);

    SelfUpdateConfig c = SelfUpdateConfig::defaults();
    c.installedProgram = installed();
    c.downloadDirectory = downloads();
    c.caFile = server.caFile();
    // The exit hook records codes in place of ending the process, so one successful update leaves
    // {0}.
    c.exit = [this](int code) { exits.push_back(code); };
    SelfUpdate::configure(c);

    // The raw pointer is taken before ownership moves to AppState, which keeps the engine alive as
    // long as state lives.
    auto e = std::make_unique<LoggingEngine>(eventLog());
    engine = e.get();
    api = std::make_unique<ApiClient>(*prefs, EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, 9, ""});
    state = std::make_unique<AppState>(*api, *prefs, std::move(e));
  }

  void TearDown() override {
    // Every restarted stand-in has written its last file before the folder
    // goes: a late write would keep it from being removed.
    EXPECT_TRUE(test::spinUntil([&] { return readLines(tmp.file("restarts.log")).size() == exits.size(); }, 10000));
    g_setenv("PATH", oldPath.c_str(), TRUE);
    // SelfUpdate's configuration is process-wide, so it goes back to defaults after each test.
    SelfUpdate::configure(SelfUpdateConfig::defaults());
  }

  std::string bin() const { return tmp.path() + "/bin"; }
  std::string installed() const { return tmp.path() + "/opt/quorvel/quorvel"; }
  std::string downloads() const { return tmp.path() + "/cache/quorvel/updates"; }
  std::string eventLog() const { return tmp.file("events.log"); }
  void answerInstall(int code) { test::writeFile(tmp.file("pkexec.code"), std::to_string(code) + "\n"); }
  std::vector<std::string> pkexecArgs() const { return readLines(tmp.file("pkexec.args")); }

  struct Outcome {
    std::exception_ptr failure;
    // One entry per progress callback, nullopt when the total length is unknown.
    std::vector<std::optional<double>> progress;
  };
  // Runs downloadAndInstall with AppState's stopVpn, as the update card does.
  Outcome update(const std::string& url, std::optional<long long> expectedBytes = std::nullopt) {
    // The lambda's parameters are copied into the coroutine frame, so the task holds its own url
    // and pointers. A failure is stored rather than rethrown, so each test can inspect it, with 30
    // s for the whole run.
    Outcome o;
    test::runTask(
        [](std::string url, AppState* s, Outcome* o, std::optional<long long> expectedBytes) -> Task<void> {
          try {
            co_await SelfUpdate::downloadAndInstall(
                url, [o](std::optional<double> f) { o->progress.push_back(f); },
                [s]() { return s->stopVpn(); }, expectedBytes);
          } catch (...) {
            o->failure = std::current_exception();
          }
        }(url, state.get(), &o, expectedBytes),
        30000);
    return o;
  }

  test::TempDir tmp;
  test::DownloadServer server;
  std::string oldPath;
  std::vector<int> exits;
  std::unique_ptr<PrefStore> prefs = std::make_unique<PrefStore>(tmp.file("prefs.json"));
  std::unique_ptr<ApiClient> api;
  LoggingEngine* engine = nullptr;
  std::unique_ptr<AppState> state;
};

TEST_F(SelfUpdateTest, DownloadsIntoThePrivateDirectoryInstallsAndRestarts) {
  // An odd size, 307217 bytes, so the last chunk is short and must still bring the fraction to
  // exactly 1.
  const std::string body = test::patternBody(300 * 1024 + 17);
  server.setReply({200, body});

  Outcome o = update(server.url());
  ASSERT_FALSE(o.failure) << textOf(o.failure);

  // One progress call per chunk: rising fractions that end exactly at 1.
  ASSERT_GE(o.progress.size(), 2u);
  // Starting at 0 also requires the first fraction to be above zero.
  double last = 0;
  for (const auto& p : o.progress) {
    ASSERT_TRUE(p.has_value());
    EXPECT_GT(*p, last);
    EXPECT_LE(*p, 1.0);
    last = *p;
  }
  EXPECT_DOUBLE_EQ(last, 1.0);

  // The privilege tool got exactly the install command for the downloaded file.
  auto args = pkexecArgs();
  // Four words of the apt-get command plus the package path.
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
            (std::vector<std::string>{"apt-get", "install", "-y", "--allow-downgrades"}));
  const std::string file = args[4];
  // rfind at position 0 is a prefix test: the name starts with the download directory and
  // Quorvel-linux-amd64-, followed by a varying part.
  EXPECT_EQ(file.rfind(downloads() + "/Quorvel-linux-amd64-", 0), 0u) << file;
  EXPECT_EQ(file.substr(file.size() - 4), ".deb");
  // The package stays after the installation; it is the exact body, private.
  EXPECT_EQ(test::readFile(file), body);
  // Only the owner may read the package or use the directory.
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(downloads()), 0700u);

  // The VPN went off before the installation started.
  EXPECT_EQ(readLines(eventLog()), (std::vector<std::string>{"disconnect", "pkexec"}));
  EXPECT_EQ(state->status, VpnStatus::disconnected);

  // The new program was started on its own, without arguments; then the end.
  ASSERT_TRUE(test::spinUntil([&] { return exists(tmp.file("restarted")); }, 10000));
  auto restarted = readLines(tmp.file("restarted"));
  ASSERT_EQ(restarted.size(), 2u);
  EXPECT_EQ(restarted[0], "started 0");
  // Detached: it is not our child, so it outlives us.
  EXPECT_NE(restarted[1], std::to_string(getpid()));
  EXPECT_EQ(exits, (std::vector<int>{0}));

  // One plain GET of the package address.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Only the request line is compared here. The two checks below show that no Authorization or
  // Cookie header was sent.
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /Quorvel-linux-amd64.deb HTTP/1.1");
  EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
  EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
}

TEST_F(SelfUpdateTest, InstallOutcomesByExitCode) {
  struct Case {
    int code;
    bool cancelled;
    std::string text;  // what the failure reads as, when not cancelled
  };
  // 126 and 127 count as a cancelled install. Any other nonzero code is a failure whose text
  // quotes the code.
  const Case cases[] = {
      {126, true, ""},
      {127, true, ""},
      {1, false, "установка не удалась (код 1)"},
      {100, false, "установка не удалась (код 100)"},
  };
  server.setReply({200, test::patternBody(40000)});
  // round follows the cumulative disconnect count, since one engine serves every case.
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("exit code " + std::to_string(c.code));
    // Clearing the event log per case makes the expected two lines this round's own.
    g_unlink(eventLog().c_str());
    answerInstall(c.code);

    Outcome o = update(server.url());
    ++round;
    ASSERT_TRUE(o.failure);
    EXPECT_EQ(isCancelled(o.failure), c.cancelled);
    if (!c.cancelled) {
      EXPECT_EQ(userText(o.failure), c.text);
    }
    // The VPN is off, the install was tried, and the program keeps running.
    EXPECT_EQ(readLines(eventLog()), (std::vector<std::string>{"disconnect", "pkexec"}));
    EXPECT_EQ(engine->disconnects, round);
    EXPECT_EQ(state->status, VpnStatus::disconnected);
    EXPECT_EQ(pkexecArgs().size(), 5u);
    // No exit means no restart was attempted after a failed install.
    EXPECT_TRUE(exits.empty());
  }
  // 200 ms gives any wrongly started restart time to leave its file.
  test::spinFor(200);
  EXPECT_FALSE(exists(tmp.file("restarted")));
}

TEST_F(SelfUpdateTest, FailedDownloadsNeitherStopTheVpnNorInstall) {
  using Framing = test::DownloadServer::Framing;
  struct Case {
    std::string name;
    test::DownloadServer::Reply reply;
    std::string text;
  };
  // 100000 bytes; the short-body case announces all of them in Content-Length but sends only
  // 60000.
  const std::string body = test::patternBody(100000);
  const Case cases[] = {
      {"not found", {404, "no such file"}, "сервер вернул код 404"},
      {"server error", {503, ""}, "сервер вернул код 503"},
      {"short body", {200, body.substr(0, 60000), Framing::contentLength, body.size()}, "файл скачался не полностью"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.setReply(c.reply);
    Outcome o = update(server.url());
    ASSERT_TRUE(o.failure);
    EXPECT_EQ(textOf(o.failure), "Exception: " + c.text);
    // A download failure ends the update before stopVpn, so the VPN is never touched.
    EXPECT_EQ(engine->disconnects, 0);
    EXPECT_FALSE(exists(tmp.file("pkexec.args")));
    // Nothing half-downloaded is left behind.
    EXPECT_TRUE(filesIn(downloads()).empty());
  }
}

// The manifest's size, else a ceiling, bounds what is written to the disk,
// whatever the server announces or leaves unannounced.
TEST_F(SelfUpdateTest, ADownloadBeyondItsSizeIsRefused) {
  using Framing = test::DownloadServer::Framing;
  struct Case {
    std::string name;
    test::DownloadServer::Reply reply;
    std::optional<long long> expected;
    long long ceiling;
  };
  const std::string body = test::patternBody(200000);
  // 512 MiB, 536870912 bytes, far above the 200000-byte body, so only the expected size can refuse
  // those cases.
  const long long plenty = 512LL << 20;
  const Case cases[] = {
      {"announced beyond the manifest's size", {200, body}, 100000, plenty},
      {"chunked beyond the manifest's size", {200, body, Framing::chunked}, 100000, plenty},
      {"announced beyond the ceiling", {200, body}, std::nullopt, 150000},
      {"until close beyond the ceiling", {200, body, Framing::untilClose}, std::nullopt, 150000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the current config so SetUp's paths stay and only the ceiling changes. That
    // ceiling carries into later cases and the final check.
    SelfUpdateConfig config = SelfUpdate::config();
    config.maxDownloadBytes = c.ceiling;
    SelfUpdate::configure(config);
    server.setReply(c.reply);
    Outcome o = update(server.url(), c.expected);
    ASSERT_TRUE(o.failure);
    EXPECT_EQ(textOf(o.failure), "Exception: файл обновления больше ожидаемого");
    EXPECT_EQ(engine->disconnects, 0);
    EXPECT_FALSE(exists(tmp.file("pkexec.args")));
    EXPECT_TRUE(filesIn(downloads()).empty());
  }
  // The exact size is fine.
  server.setReply({200, body, Framing::chunked});
  // The ceiling is still 150000 from the last case, yet 200000 bytes with an expected size of
  // 200000 pass: an expected size, when given, is the bound.
  Outcome o = update(server.url(), 200000);
  EXPECT_FALSE(o.failure) << textOf(o.failure);
}

TEST_F(SelfUpdateTest, OnlyHttpsAddressesAreFetched) {
  server.setReply({200, "package"});
  const std::string port = std::to_string(server.port());
  // Plain http, another scheme, text that is no address and the empty string must all fail before
  // any connection.
  const std::vector<std::string> urls = {"http://localhost:" + port + "/Quorvel-linux-amd64.deb",
                                        "ftp://localhost:" + port + "/Quorvel-linux-amd64.deb", "not an address", ""};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    Outcome o = update(url);
    ASSERT_TRUE(o.failure);
    // These are errors, not cancellations.
    EXPECT_FALSE(isCancelled(o.failure));
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(engine->disconnects, 0);
  EXPECT_FALSE(exists(tmp.file("pkexec.args")));
}

TEST_F(SelfUpdateTest, RedirectsAreFollowedOnlyOverHttps) {
  const std::string body = test::patternBody(50000);
  // A redirect that stays on https is followed.
  server.setReply({302, "", test::DownloadServer::Framing::contentLength, std::nullopt, 16384,
                   {{"Location", "/packages/current.deb"}}});
  // The first reply redirects to a path on the same HTTPS server, so the second request must be
  // for that path.
  server.setReply("/packages/current.deb", {200, body});
  Outcome o = update(server.url());
  ASSERT_FALSE(o.failure) << textOf(o.failure);
  // The installed file holds the redirect target's body, so the redirect was followed.
  EXPECT_EQ(test::readFile(pkexecArgs().at(4)), body);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].substr(0, server.requests()[1].find("\r\n")), "GET /packages/current.deb HTTP/1.1");
  // Removing the recorded arguments lets the exists checks below show whether a later update
  // reached pkexec.
  g_unlink(tmp.file("pkexec.args").c_str());

  // One that leads to plain http is refused before anything is sent there.
  test::DownloadServer plain(test::DownloadServer::Transport::http);
  // A plain-HTTP server whose connection count shows whether the redirect to it was followed.
  plain.setReply({200, body});
  server.setReply("/packages/current.deb", {301, "", test::DownloadServer::Framing::contentLength, std::nullopt,
                                            16384, {{"Location", plain.url()}}});
  o = update(server.url());
  ASSERT_TRUE(o.failure);
  EXPECT_NE(textOf(o.failure).find("https only"), std::string::npos) << textOf(o.failure);
  EXPECT_EQ(plain.connections(), 0);
  EXPECT_FALSE(exists(tmp.file("pkexec.args")));

  // An endless chain of redirects ends in a failure.
  server.setReply("/packages/current.deb", {307, "", test::DownloadServer::Framing::contentLength, std::nullopt,
                                            16384, {{"Location", "/Quorvel-linux-amd64.deb"}}});
  // The root path now redirects to /packages/current.deb and that path back to the root, a loop.
  // Counting from `before` isolates this attempt's requests.
  const std::size_t before = server.requests().size();
  o = update(server.url());
  ASSERT_TRUE(o.failure);
  EXPECT_NE(textOf(o.failure).find("too many redirects"), std::string::npos) << textOf(o.failure);
  EXPECT_EQ(server.requests().size() - before, 9u);  // the address itself and eight redirects
  EXPECT_FALSE(exists(tmp.file("pkexec.args")));
  // Only the first, successful update stopped the VPN.
  EXPECT_EQ(engine->disconnects, 1);
}

TEST_F(SelfUpdateTest, UnannouncedLengthReportsNoFractionAndIsNeverIncomplete) {
  using Framing = test::DownloadServer::Framing;
  const std::string body = test::patternBody(120000);
  // Both framings leave the length unannounced, so neither can be judged incomplete and both
  // succeed.
  for (Framing framing : {Framing::chunked, Framing::untilClose}) {
    SCOPED_TRACE(framing == Framing::chunked ? "chunked" : "until close");
    g_unlink(tmp.file("pkexec.args").c_str());
    server.setReply({200, body, framing});
    Outcome o = update(server.url());
    ASSERT_FALSE(o.failure) << textOf(o.failure);
    ASSERT_GE(o.progress.size(), 2u);
    for (const auto& p : o.progress) EXPECT_FALSE(p.has_value());
    auto args = pkexecArgs();
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(test::readFile(args[4]), body);
  }
  // Two successful updates, two exits.
  EXPECT_EQ(exits, (std::vector<int>{0, 0}));
}

TEST_F(SelfUpdateTest, TheServerCertificateIsChecked) {
  server.setReply({200, "package"});
  // Without the test CA the certificate is not trusted.
  {
    SelfUpdateConfig c = SelfUpdate::config();
    // Clearing caFile drops the test CA, so the handshake must fail on trust.
    c.caFile.clear();
    SelfUpdate::configure(c);
    Outcome o = update(server.url());
    ASSERT_TRUE(o.failure);
    EXPECT_TRUE(isCertificateRefusal(o.failure)) << textOf(o.failure);
  }
  // With it, a name the certificate does not hold is still refused.
  {
    SelfUpdateConfig c = SelfUpdate::config();
    c.caFile = server.caFile();
    SelfUpdate::configure(c);
    // This name is one the certificate does not hold, so trusting the CA alone is not enough.
    Outcome o = update("https://dl.localhost:" + std::to_string(server.port()) + "/Quorvel-linux-amd64.deb");
    ASSERT_TRUE(o.failure);
    EXPECT_TRUE(isCertificateRefusal(o.failure)) << textOf(o.failure);
  }
  // Both attempts connected yet sent no HTTP request, because the TLS handshake failed first.
  EXPECT_GE(server.connections(), 2);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(exists(tmp.file("pkexec.args")));
  // And the same server is accepted by its proper name.
  Outcome o = update(server.url());
  EXPECT_FALSE(o.failure) << textOf(o.failure);
}

TEST_F(SelfUpdateTest, TheDownloadDirectoryIsMadePrivate) {
  server.setReply({200, "package one"});
  // A directory left readable by others is tightened before use.
  g_mkdir_with_parents(downloads().c_str(), 0755);
  // g_mkdir_with_parents leaves an existing directory alone and the umask can narrow a new one, so
  // chmod sets 0755 explicitly.
  g_chmod(downloads().c_str(), 0755);
  Outcome first = update(server.url());
  ASSERT_FALSE(first.failure) << textOf(first.failure);
  EXPECT_EQ(modeOf(downloads()), 0700u);
  const std::string firstFile = pkexecArgs().at(4);

  // Each download gets a fresh name and replaces the earlier package.
  server.setReply({200, "package two"});
  Outcome second = update(server.url());
  ASSERT_FALSE(second.failure) << textOf(second.failure);
  const std::string secondFile = pkexecArgs().at(4);
  EXPECT_NE(firstFile, secondFile);
  EXPECT_FALSE(exists(firstFile));
  EXPECT_EQ(test::readFile(secondFile), "package two");
  // One file remains: the second package replaced the first.
  EXPECT_EQ(filesIn(downloads()).size(), 1u);
}

TEST_F(SelfUpdateTest, ADownloadDirectoryThatIsALinkIsRefused) {
  const std::string elsewhere = tmp.path() + "/elsewhere";
  g_mkdir_with_parents(elsewhere.c_str(), 0700);
  g_mkdir_with_parents((tmp.path() + "/cache/quorvel").c_str(), 0700);
  // The download directory path is a symlink to another directory. The update must refuse it
  // without writing there or connecting.
  ASSERT_EQ(symlink(elsewhere.c_str(), downloads().c_str()), 0);
  server.setReply({200, "package"});
  Outcome o = update(server.url());
  ASSERT_TRUE(o.failure);
  EXPECT_TRUE(filesIn(elsewhere).empty());
  EXPECT_EQ(server.connections(), 0);
  EXPECT_FALSE(exists(tmp.file("pkexec.args")));
}

TEST_F(SelfUpdateTest, TheDefaultDirectoryIsInTheUsersCache) {
  const char* old = g_getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  // Pointing XDG_CACHE_HOME into tmp and clearing downloadDirectory makes the default location
  // land under the test's own folder.
  g_setenv("XDG_CACHE_HOME", (tmp.path() + "/xdg-cache").c_str(), TRUE);
  SelfUpdateConfig c = SelfUpdate::config();
  c.downloadDirectory.clear();
  SelfUpdate::configure(c);
  server.setReply({200, "package"});
  Outcome o = update(server.url());
  // The variable is restored before any assertion, since a failing ASSERT returns at once and
  // would leave it changed for later tests.
  if (old) {
    g_setenv("XDG_CACHE_HOME", saved.c_str(), TRUE);
  } else {
    g_unsetenv("XDG_CACHE_HOME");
  }
  ASSERT_FALSE(o.failure) << textOf(o.failure);
  const std::string file = pkexecArgs().at(4);
  EXPECT_EQ(file.rfind(tmp.path() + "/xdg-cache/quorvel/updates/", 0), 0u) << file;
  EXPECT_EQ(modeOf(tmp.path() + "/xdg-cache/quorvel/updates"), 0700u);
}

// supported() needs no server, engine or state.
class SelfUpdateSupported : public ::testing::Test {
 protected:
  // Each case reconfigures SelfUpdate for the whole process, so the defaults go back afterwards.
  void TearDown() override { SelfUpdate::configure(SelfUpdateConfig::defaults()); }
  test::TempDir tmp;
};

TEST_F(SelfUpdateSupported, RequiresTheInstalledProgramAndBothTools) {
  const std::string program = tmp.file("quorvel");
  const std::string link = tmp.file("quorvel-link");
  const std::string other = tmp.file("dev-build");
  const std::string pkexecUsr = tmp.file("usr-pkexec"), pkexecBin = tmp.file("bin-pkexec");
  const std::string aptUsr = tmp.file("usr-apt-get"), aptBin = tmp.file("bin-apt-get");
  // program and dev-build are empty executables, and link points at program.
  test::writeFile(program, "", true);
  test::writeFile(other, "", true);
  ASSERT_EQ(symlink(program.c_str(), link.c_str()), 0);

  struct Case {
    std::string name;
    std::string own;
    std::vector<std::string> present;
    bool expected;
  };
  // Each tool has two candidate paths, and one present copy of each is enough. own must be the
  // installed program, directly or through a link.
  const Case cases[] = {
      {"all at their first places", program, {pkexecUsr, aptUsr}, true},
      {"pkexec only in /bin, apt-get only in /usr/bin", program, {pkexecBin, aptUsr}, true},
      {"apt-get only in /bin", program, {pkexecUsr, aptBin}, true},
      {"started through a link to the installed program", link, {pkexecUsr, aptUsr}, true},
      {"a development build", other, {pkexecUsr, aptUsr}, false},
      {"no pkexec", program, {aptUsr, aptBin}, false},
      {"no apt-get", program, {pkexecUsr, pkexecBin}, false},
      {"an executable that does not exist", tmp.file("missing"), {pkexecUsr, aptUsr}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All four tool files are removed first, so exactly the case's files exist.
    for (const auto& f : {pkexecUsr, pkexecBin, aptUsr, aptBin}) g_unlink(f.c_str());
    for (const auto& f : c.present) test::writeFile(f, "", true);
    // A default-constructed config rather than defaults(), with every field the check reads set
    // here.
    SelfUpdateConfig config;
    config.installedProgram = program;
    config.ownExecutable = c.own;
    config.privilegeToolPaths = {pkexecUsr, pkexecBin};
    config.packageToolPaths = {aptUsr, aptBin};
    SelfUpdate::configure(config);
    EXPECT_EQ(SelfUpdate::supported(), c.expected);
  }
}

TEST_F(SelfUpdateSupported, ThisTestProgramIsNotTheInstalledOne) {
  // The real defaults: the running executable is the test program.
  SelfUpdate::configure(SelfUpdateConfig::defaults());
  EXPECT_FALSE(SelfUpdate::supported());
}

}  // namespace
}  // namespace quorvel
