// The person's own proxy settings and the cores of this user's client, with
// real gsettings on the keyfile backend and real processes: what the client
// replaces comes back, also after it was killed while connected, and the only
// core it ends is the one it recorded.
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <iostream>
#include <algorithm>
#include <set>
#include <sstream>

#include "engine_test_support.h"
#include <nlohmann/json.hpp>

#include "runtime/errors.h"
#include "vpn/client_config.h"
#include "vpn/linux_tun_engine.h"
#include "vpn/xray_link.h"

namespace quorvel {
namespace {

constexpr const char* kProxy = "org.gnome.system.proxy";

void run(Task<void> task, unsigned watchdogMs = 40000) { test::runTask(std::move(task), watchdogMs); }

// Runs, and is not a zombie waiting for its parent.
bool runs(int pid) {
  // Non-positive pids are rejected before /proc is read. A missing stat file also counts as not
  // running, so an id that was already reaped reads as gone.
  gchar* text = nullptr;
  if (pid <= 0 || !g_file_get_contents(("/proc/" + std::to_string(pid) + "/stat").c_str(), &text, nullptr, nullptr))
    return false;
  std::string stat = text;
  g_free(text);
  // The state letter is the field just after the last ')', because a command name may itself
  // contain ')'. For "1234 (xray) S 1 ...", close is 10 and stat[12] is 'S'. 'Z' (zombie) and 'X'
  // (dead) count as ended even while the id still exists.
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// ---- what the person had ----

struct Setting {
  // One write through the gsettings command line: the schema, the key, and the value in the text
  // form that command accepts.
  std::string schema, key, value;
};

// A named starting state of the proxy settings. When there are settings, the first must be the
// mode, because SetUp reads the mode back and compares it with that value.
struct Person {
  const char* name;
  std::vector<Setting> settings;
};

// Three starting states: automatic with a PAC address, a manual proxy with its own hosts and
// ignore list, and nothing set, where every key keeps its default and the keyfile holds no proxy
// key.
const Person kPeople[] = {
    {"auto with a PAC address",
     {{kProxy, "mode", "auto"}, {kProxy, "autoconfig-url", "http://wpad.corp.localhost/proxy.pac"}}},
    {"a manual proxy of their own",
     {{kProxy, "mode", "manual"},
      {"org.gnome.system.proxy.http", "host", "proxy.corp.localhost"},
      {"org.gnome.system.proxy.http", "port", "3128"},
      {"org.gnome.system.proxy.https", "host", "proxy.corp.localhost"},
      {"org.gnome.system.proxy.https", "port", "3128"},
      {kProxy, "ignore-hosts", "['localhost', '*.corp.localhost']"}}},
    {"none, never set", {}},
};

class PersonsProxy : public ::testing::TestWithParam<Person> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core.ok()) << core.error();
    // Every setting is written before any engine exists, so the baseline is what the person had,
    // not what an engine left.
    for (auto& s : GetParam().settings) sandbox.gsettings({"set", s.schema, s.key, s.value});
    if (!GetParam().settings.empty()) {
      // gsettings prints strings quoted, so "auto" reads back as "'auto'". The match shows the
      // writes reached the sandbox's backend.
      ASSERT_EQ(sandbox.gsettingsGet(kProxy, "mode"), "'" + GetParam().settings[0].value + "'");
    }
    before = snapshot();
    beforeKeys = storedKeys();
    // list-recursively prints defaults too, so even the person with nothing set has a nonempty
    // listing. An empty one means gsettings itself failed.
    ASSERT_FALSE(before.empty());
  }

  // Every proxy value as gsettings reads it.
  std::string snapshot() const { return sandbox.gsettings({"list-recursively", kProxy}); }
  // The keys that hold a value of the person's own (not a default).
  std::set<std::string> storedKeys() const {
    std::set<std::string> keys;
    GKeyFile* file = g_key_file_new();
    // Reads the keyfile backend's file under the sandbox's config home directly. Each group is a
    // settings path and each key in it a stored value, collected as "group/key". A file that was
    // never written fails to load and gives an empty set.
    std::string path = sandbox.path("config-home") + "/glib-2.0/settings/keyfile";
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
      gchar** groups = g_key_file_get_groups(file, nullptr);
      for (gchar** g = groups; *g; ++g) {
        gchar** names = g_key_file_get_keys(file, *g, nullptr, nullptr);
        // A group whose key list comes back null is skipped by the names check.
        for (gchar** k = names; names && *k; ++k) keys.insert(std::string(*g) + "/" + *k);
        g_strfreev(names);
      }
      g_strfreev(groups);
    }
    g_key_file_free(file);
    return keys;
  }
  // The engine's proxy counts as in place when the mode is manual and the http and socks ports are
  // the engine's. Integers print unquoted, so they compare with plain decimal text.
  bool ours(const EngineOptions& o) const {
    return sandbox.gsettingsGet(kProxy, "mode") == "'manual'" &&
           sandbox.gsettingsGet("org.gnome.system.proxy.http", "port") == std::to_string(o.httpPort) &&
           sandbox.gsettingsGet("org.gnome.system.proxy.socks", "port") == std::to_string(o.socksPort);
  }
  void expectTheirsBack() const {
    // The listing cannot tell a key reset to its default from one written with the default value.
    // The stored key set can, so both comparisons are needed.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(storedKeys(), beforeKeys) << "a key they never set is reset, not pinned to its default";
  }

  test::DesktopSandbox sandbox;
  test::StandInCore core;
  // Initialised from core and sandbox, which are declared above it and so are constructed first.
  // Moving this member above them would read unbuilt objects.
  EngineOptions options = test::standInOptions(core, sandbox);
  std::string before;
  std::set<std::string> beforeKeys;
};

TEST_P(PersonsProxy, ConnectAndDisconnectGiveThemBack) {
  LinuxTunEngine engine(options);
  run(engine.connect(core.link(), false, {}));
  ASSERT_EQ(engine.status(), VpnStatus::connected);
  EXPECT_TRUE(ours(options));
  struct stat st;
  // lstat describes the path itself rather than a link's target. The saved copy must be readable
  // and writable by its owner only.
  ASSERT_EQ(lstat(engine.savedProxyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Connecting again keeps what was saved the first time.
  run(engine.connect(core.link(), false, {}));
  // The second connect must still succeed. The disconnect below then restores from the copy taken
  // before the first connect.
  ASSERT_EQ(engine.status(), VpnStatus::connected);
  run(engine.disconnect());
  expectTheirsBack();
  // After the settings are given back, the saved copy is deleted.
  EXPECT_FALSE(g_file_test(engine.savedProxyPath().c_str(), G_FILE_TEST_EXISTS));
}

// A launch cleanup with nothing recorded, and a disconnect without a connect, must each leave the
// listing and the stored keys exactly as the person had them.
TEST_P(PersonsProxy, StartingAndDisconnectingWithoutAConnectLeaveThemAlone) {
  LinuxTunEngine engine(options);
  run(engine.cleanupAtLaunch());
  expectTheirsBack();
  run(engine.disconnect());
  expectTheirsBack();
}

// The client killed while connected: its core keeps running, the proxy
// points at it. The next start ends that core and gives the settings back.
TEST_P(PersonsProxy, KilledWhileConnectedTheNextStartGivesThemBack) {
  // corePid comes from the child's "connected <pid>" line. failed catches the child's gtest
  // failure marker, so the wait below can end early.
  int corePid = 0;
  bool failed = false;
  // The child test reads these variables in childOptions, so both processes use the same
  // directories, ports, probe target and link.
  auto child = test::startChildTest(
      "ChildOfAnotherTest.ConnectsAndWaitsToBeKilled",
      {{"CHILD_CORE_DIR", options.coreDir},
       {"CHILD_CONFIG_DIR", options.configDir},
       {"CHILD_STATE_DIR", options.stateDir},
       {"CHILD_TUN_DIR", options.tunDir},
       {"CHILD_SOCKS", std::to_string(options.socksPort)},
       {"CHILD_HTTP", std::to_string(options.httpPort)},
       {"CHILD_TARGET", std::to_string(core.checkServer().port())},
       {"CHILD_LINK", core.link()}},
      [&](const std::string& line) {
        // "connected " is ten characters, so atoi starts at the pid.
        if (line.rfind("connected ", 0) == 0) corePid = std::atoi(line.c_str() + 10);
        if (line.find("[  FAILED  ]") != std::string::npos) failed = true;
      });
  // The wait ends on a pid, a failure, or the child ending. The next assertion tells them apart.
  ASSERT_TRUE(test::spinUntil([&] { return corePid > 0 || failed || !child->running(); }, 30000));
  ASSERT_GT(corePid, 0) << "the child did not connect";
  ASSERT_TRUE(ours(options));
  // SIGKILL lets the client run none of its own cleanup, so the proxy settings and the core stay
  // as a crash leaves them.
  ASSERT_EQ(kill(child->pid(), SIGKILL), 0);
  ASSERT_TRUE(test::spinUntil([&] { return !child->running(); }));
  ASSERT_TRUE(runs(corePid)) << "the core outlives the killed client";

  // A new engine on the same options stands for the next launch of the client.
  LinuxTunEngine next(options);
  run(next.cleanupAtLaunch());
  expectTheirsBack();
  EXPECT_TRUE(test::spinUntil([&] { return !runs(corePid); }, 5000)) << "the orphaned core still runs";
  // With a 100 ms limit, the wait failing means nothing listens on the http port any more.
  EXPECT_TRUE(test::waitForPort("127.0.0.1", options.httpPort, 100) == false) << "its port is free again";
  EXPECT_FALSE(g_file_test(next.configPath().c_str(), G_FILE_TEST_EXISTS));
}

INSTANTIATE_TEST_SUITE_P(People, PersonsProxy, ::testing::ValuesIn(kPeople),
                         [](const ::testing::TestParamInfo<Person>& info) {
                           // gtest parameter names allow only letters, digits and underscores, so
                           // every other character is dropped. "auto with a PAC address" becomes
                           // "autowithaPACaddress".
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (g_ascii_isalnum(*c)) name += *c;
                           return name;
                         });

// The person changes a proxy value while connected. After disconnect the engine leaves the current
// values as they are, manual mode included, and still deletes its saved copy.
TEST(PersonsProxyChange, SettingsChangedWhileConnectedStayAsTheyAre) {
  test::StandInCore core;
  ASSERT_TRUE(core.ok()) << core.error();
  test::DesktopSandbox sandbox;
  sandbox.gsettings({"set", kProxy, "mode", "auto"});
  LinuxTunEngine engine(test::standInOptions(core, sandbox));
  run(engine.connect(core.link(), false, {}));
  ASSERT_EQ(sandbox.gsettingsGet(kProxy, "mode"), "'manual'");
  // The person points the proxy elsewhere while connected.
  sandbox.gsettings({"set", "org.gnome.system.proxy.http", "host", "proxy.home.localhost"});
  run(engine.disconnect());
  EXPECT_EQ(sandbox.gsettingsGet(kProxy, "mode"), "'manual'");
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy.http", "host"), "'proxy.home.localhost'");
  EXPECT_FALSE(g_file_test(engine.savedProxyPath().c_str(), G_FILE_TEST_EXISTS));
}

// ---- the core this client started, and nothing else ----

class StrayCore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(core.ok()) << core.error(); }
  // Every process the fixture started is ended, and the wait lasts until none runs. A core left
  // over would hold the ports for the next test.
  void TearDown() override {
    for (auto& p : started)
      if (p->running()) p->terminate(true);
    test::spinUntil([&] {
      for (auto& p : started)
        if (p->running()) return false;
      return true;
    });
  }
  // A core as the engine starts it, without an engine that holds it.
  int startCore(LinuxTunEngine& engine) {
    // Writes the same client configuration the engine would, at the engine's own config path. It
    // then starts xray from the engine's core folder with its asset location set. The engine is
    // never told, so it holds no core.
    std::string config = clientConfig(xrayConfigFromLink(core.link()), false, options.socksPort, options.httpPort);
    test::writeFile(engine.configPath(), config);
    std::string dir = engine.xrayDir();
    return start({{dir + "/xray", "run", "-c", engine.configPath()}, dir, {{"XRAY_LOCATION_ASSET", dir}}});
  }
  int start(const ProcessSpec& command) {
    // There are no output or exit callbacks. The fixture keeps the process object so TearDown can
    // end it.
    started.push_back(ChildProcess::start(command, nullptr, nullptr));
    return started.back()->pid();
  }
  // The text after the last ')' begins at field 3, so reading fields 3 through 22 leaves field 22,
  // the start time in clock ticks since boot. A pid with its start time names one process even
  // after the id is reused.
  static std::string startTime(int pid) {
    std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
  }
  void record(LinuxTunEngine& engine, int pid, const std::string& start) {
    // Writes the two-field record form "<pid> <start>". The instance test below writes a
    // four-field form that adds the owning client.
    test::writeFile(engine.coreRecordPath(), std::to_string(pid) + " " + start + "\n");
  }

  test::DesktopSandbox sandbox;
  test::StandInCore core;
  EngineOptions options = test::standInOptions(core, sandbox);
  std::vector<std::shared_ptr<ChildProcess>> started;
};

TEST_F(StrayCore, TheRecordedCoreIsEndedAtLaunchAndItsPortsFreed) {
  LinuxTunEngine engine(options);
  int pid = startCore(engine);
  // Recording only after the core listens means the record names a live core that holds the port.
  ASSERT_TRUE(test::waitForPort("127.0.0.1", options.httpPort));
  record(engine, pid, startTime(pid));
  run(engine.cleanupAtLaunch());
  EXPECT_FALSE(runs(pid));
  EXPECT_FALSE(test::waitForPort("127.0.0.1", options.httpPort, 100));
  // Ending the recorded core also removes its record.
  EXPECT_FALSE(g_file_test(engine.coreRecordPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(StrayCore, ARecordThatNoLongerNamesOurCoreEndsNothing) {
  LinuxTunEngine engine(options);
  int ourCore = startCore(engine);
  // A pager on the configuration: its command line names the file too.
  int pager = start({{"tail", "-f", engine.configPath()}, "", {}});
  ASSERT_TRUE(test::waitForPort("127.0.0.1", options.httpPort));
  struct Case {
    const char* what;
    int pid;
    std::string start;
  };
  // Each record must end nothing: a live process that is not the core, the core's pid with a start
  // time that does not match, and an unparsable record. The pager's command line names the
  // configuration path, like the core's does.
  for (const Case& c : {Case{"another program on the configuration", pager, startTime(pager)},
                        Case{"our core's id with another start time (a reused id)", ourCore, "1"},
                        Case{"nonsense", 0, "x"}}) {
    SCOPED_TRACE(c.what);
    record(engine, c.pid, c.start);
    // The cleanup runs once per case on the same two processes. A wrong kill in an early case also
    // fails every later one.
    run(engine.cleanupAtLaunch());
    EXPECT_TRUE(runs(pager));
    EXPECT_TRUE(runs(ourCore));
  }
}

// Clients are independent instances: while another running one holds the
// core, a start leaves its core, its files, its proxy settings alone, and a
// connect says why it cannot go on instead of ending that core. Once that
// client is gone, its core is one left behind.
TEST_F(StrayCore, AnotherRunningInstanceKeepsItsCoreAndProxy) {
  LinuxTunEngine first(options);
  int theirCore = startCore(first);
  // A sleep stands in for the other running client. The record below names both its core and this
  // process, each with its start time.
  int theirClient = start({{"sleep", "60"}, "", {}});
  ASSERT_TRUE(test::waitForPort("127.0.0.1", options.httpPort));
  test::writeFile(first.coreRecordPath(), std::to_string(theirCore) + " " + startTime(theirCore) + " " +
                                              std::to_string(theirClient) + " " + startTime(theirClient) + "\n");
  // Puts the engine's proxy in place as the other client would have. The listing taken next is
  // what untouched compares against.
  run(first.setSystemProxy(true));
  const std::string proxy = sandbox.gsettings({"list-recursively", kProxy});
  ASSERT_EQ(sandbox.gsettingsGet(kProxy, "mode"), "'manual'");
  auto untouched = [&] {
    EXPECT_TRUE(runs(theirCore));
    EXPECT_TRUE(g_file_test(first.coreRecordPath().c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test(first.configPath().c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(sandbox.gsettings({"list-recursively", kProxy}), proxy);
  };

  LinuxTunEngine second(options);
  run(second.cleanupAtLaunch());
  untouched();
  std::string failure;
  try {
    // The connect is expected to throw. userText gives the sentence shown to the person.
    run(second.connect(core.link(), false, {}));
  } catch (const std::exception& e) {
    failure = userText(e);
  }
  EXPECT_EQ(failure, sentenceOf(FailureKind::otherInstance));
  EXPECT_NE(second.status(), VpnStatus::connected);
  run(second.disconnect());
  untouched();

  // Once the named client is gone, its core counts as left behind. The next launch cleanup ends it
  // and puts the proxy mode back to none.
  ASSERT_EQ(kill(theirClient, SIGKILL), 0);
  ASSERT_TRUE(test::spinUntil([&] { return !runs(theirClient); }));
  run(second.cleanupAtLaunch());
  EXPECT_TRUE(test::spinUntil([&] { return !runs(theirCore); }, 5000));
  EXPECT_EQ(sandbox.gsettingsGet(kProxy, "mode"), "'none'");
}

// A program of someone else's on the core's ports: the connect names them and
// starts nothing.
TEST_F(StrayCore, PortsHeldByAnotherProgramAreNamed) {
  // A socket listening on the http port on loopback stands for someone else's program. It stays
  // open through the connect attempt and is closed before the checks.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(options.httpPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  LinuxTunEngine engine(options);
  std::string failure;
  try {
    run(engine.connect(core.link(), false, {}));
  } catch (const std::exception& e) {
    failure = userText(e);
  }
  close(fd);
  // The expected sentence names both ports, socks first, joined by the literal between them.
  EXPECT_EQ(failure, sentenceOf(FailureKind::portsBusy, std::to_string(options.socksPort) + " и " +
                                                            std::to_string(options.httpPort)));
  // A core pid of 0 means the engine started no core.
  EXPECT_EQ(engine.corePid(), 0);
  EXPECT_NE(engine.status(), VpnStatus::connected);
}

// ---- local checks go direct ----

// The person's proxy points at a trap; the port wait and the direct probe must
// not go through it. GIO's proxy resolver is picked once per process, hence a
// process of its own with the desktop's resolver.
TEST(LocalChecks, NeverGoThroughThePersonsProxy) {
  test::StandInCore core;
  ASSERT_TRUE(core.ok()) << core.error();
  test::DesktopSandbox sandbox;
  // The trap records every request it gets. Any request means a local check went through the
  // person's proxy.
  test::CheckServer trap("127.0.0.1", 200);
  const std::string port = std::to_string(trap.port());
  sandbox.gsettings({"set", kProxy, "mode", "manual"});
  // An empty ignore list removes the usual exemption for local hosts, so loopback traffic would go
  // to the proxy too.
  sandbox.gsettings({"set", kProxy, "ignore-hosts", "[]"});
  // The http, https and socks proxies all point at the trap.
  for (const char* kind : {"http", "https", "socks"}) {
    sandbox.gsettings({"set", std::string(kProxy) + "." + kind, "host", "127.0.0.1"});
    sandbox.gsettings({"set", std::string(kProxy) + "." + kind, "port", port});
  }
  ASSERT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy.socks", "port"), port);
  auto o = test::standInOptions(core, sandbox);
  std::vector<std::string> lines;
  // XDG_CURRENT_DESKTOP and GIO_USE_PROXY_RESOLVER make GIO in the child use the GNOME resolver,
  // which reads these sandbox settings.
  auto child = test::startChildTest("ChildOfAnotherTest.ChecksLocalPortsDirectly",
                                    {{"CHILD_CORE_DIR", o.coreDir},
                                     {"CHILD_CONFIG_DIR", o.configDir},
                                     {"CHILD_STATE_DIR", o.stateDir},
                                     {"CHILD_TUN_DIR", o.tunDir},
                                     {"CHILD_SOCKS", std::to_string(o.socksPort)},
                                     {"CHILD_HTTP", std::to_string(o.httpPort)},
                                     {"CHILD_TARGET", std::to_string(core.checkServer().port())},
                                     {"CHILD_LINK", core.link()},
                                     {"XDG_CURRENT_DESKTOP", "GNOME"},
                                     {"GIO_USE_PROXY_RESOLVER", "gnome"}},
                                    [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(test::spinUntil([&] { return !child->running(); }, 60000));
  auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  std::string all;
  for (auto& l : lines) all += l + "\n";
  // Unless the child's resolver returns the trap as a socks5 proxy, the later checks would pass
  // without ever having faced the proxy.
  ASSERT_TRUE(has("resolver socks5://127.0.0.1:" + port)) << "the desktop's resolver is not in use:\n" << all;
  EXPECT_TRUE(has("connect ok")) << all;
  EXPECT_TRUE(has("direct probe ok")) << all;
  EXPECT_TRUE(trap.requests().empty()) << trap.requests().front().requestLine;
}

// ---- nothing of the core stays on disk ----

// Without a runtime folder the configuration goes into a private temporary
// folder: the server's credentials and the folder go when the core ends. The
// temporary folder is picked once per process, hence a child with its own.
TEST(CoreFiles, TheConfigurationAndItsTemporaryFolderGoWithTheCore) {
  test::StandInCore core;
  ASSERT_TRUE(core.ok()) << core.error();
  test::DesktopSandbox sandbox;
  // This folder becomes the child's TMPDIR, so the private temporary folder is made inside it.
  test::TempDir tmp;
  auto o = test::standInOptions(core, sandbox);
  std::vector<std::string> lines;
  auto child = test::startChildTest("ChildOfAnotherTest.ConnectsWithoutARuntimeFolder",
                                    {{"CHILD_CORE_DIR", o.coreDir},
                                     {"CHILD_STATE_DIR", o.stateDir},
                                     {"CHILD_TUN_DIR", o.tunDir},
                                     {"CHILD_SOCKS", std::to_string(o.socksPort)},
                                     {"CHILD_HTTP", std::to_string(o.httpPort)},
                                     {"CHILD_TARGET", std::to_string(core.checkServer().port())},
                                     {"CHILD_LINK", core.link()},
                                     {"TMPDIR", tmp.path()}},
                                    [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(test::spinUntil([&] { return !child->running(); }, 60000));
  std::string all;
  for (auto& l : lines) all += l + "\n";
  auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  ASSERT_TRUE(has("config while connected: yes")) << all;
  EXPECT_TRUE(has("config after disconnect: no")) << all;
  EXPECT_TRUE(has("folder after disconnect: no")) << all;
  EXPECT_TRUE(has("config after the core died: no")) << all;
  EXPECT_TRUE(has("folder after the core died: no")) << all;
}

// ---- run as a child of the tests above ----

EngineOptions childOptions() {
  // An unset variable reads as empty, and atoi then gives 0 for a port or target.
  auto env = [](const char* name) { return std::string(g_getenv(name) ? g_getenv(name) : ""); };
  EngineOptions o;
  o.coreDir = env("CHILD_CORE_DIR");
  o.configDir = env("CHILD_CONFIG_DIR");
  o.stateDir = env("CHILD_STATE_DIR");
  o.tunDir = env("CHILD_TUN_DIR");
  o.socksPort = std::atoi(env("CHILD_SOCKS").c_str());
  o.httpPort = std::atoi(env("CHILD_HTTP").c_str());
  // The probe targets point at the parent's loopback check server.
  o.probeTargets = test::loopbackTargets(std::atoi(env("CHILD_TARGET").c_str()));
  return o;
}

TEST(ChildOfAnotherTest, ConnectsAndWaitsToBeKilled) {
  // Run directly, the test only skips. It acts only when started by startChildTest.
  if (!test::inChildTest()) GTEST_SKIP() << "runs as the child of another test";
  LinuxTunEngine engine(childOptions());
  run(engine.connect(g_getenv("CHILD_LINK"), false, {}));
  ASSERT_EQ(engine.status(), VpnStatus::connected);
  // The parent parses this line. endl flushes it at once, while this process goes on waiting to be
  // killed.
  std::cout << "connected " << engine.corePid() << std::endl;
  test::spinFor(120000);
}

TEST(ChildOfAnotherTest, ConnectsWithoutARuntimeFolder) {
  if (!test::inChildTest()) GTEST_SKIP() << "runs as the child of another test";
  // Without XDG_RUNTIME_DIR and with the config folder cleared, the engine has no runtime folder
  // to use.
  g_unsetenv("XDG_RUNTIME_DIR");
  auto o = childOptions();
  o.configDir.clear();
  LinuxTunEngine engine(o);
  auto exists = [](const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ? "yes" : "no"; };
  run(engine.connect(g_getenv("CHILD_LINK"), false, {}));
  // The path is read while connected, and the folder is taken from it for the later checks.
  std::string config = engine.configPath();
  gchar* folder = g_path_get_dirname(config.c_str());
  std::string dir = folder;
  g_free(folder);
  std::cout << "config while connected: " << exists(config) << std::endl;
  run(engine.disconnect());
  std::cout << "config after disconnect: " << exists(config) << std::endl;
  std::cout << "folder after disconnect: " << exists(dir) << std::endl;
  // The core ends by itself this time.
  run(engine.connect(g_getenv("CHILD_LINK"), false, {}));
  // Read again after this connect, since the second connect may use a new folder.
  config = engine.configPath();
  // The engine does not end this core itself. The wait lasts until it reports disconnected, before
  // the files are checked.
  kill(engine.corePid(), SIGKILL);
  test::spinUntil([&] { return engine.status() == VpnStatus::disconnected; });
  std::cout << "config after the core died: " << exists(config) << std::endl;
  std::cout << "folder after the core died: " << exists(dir) << std::endl;
}

TEST(ChildOfAnotherTest, ChecksLocalPortsDirectly) {
  if (!test::inChildTest()) GTEST_SKIP() << "runs as the child of another test";
  auto o = childOptions();
  // Asks the default resolver about a loopback address and prints the first URI it gives, or
  // "none". The parent uses this to see which resolver was picked.
  gchar** uris = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), "none://127.0.0.1:9", nullptr, nullptr);
  std::cout << "resolver " << (uris && uris[0] ? uris[0] : "none") << std::endl;
  g_strfreev(uris);
  LinuxTunEngine engine(o);
  std::string failure;
  // The exception is caught inside the coroutine, so a failed connect is printed instead of ending
  // the child test.
  test::runTask([](LinuxTunEngine* e, std::string* out) -> Task<void> {
    try {
      co_await e->connect(g_getenv("CHILD_LINK"), false, {});
    } catch (const std::exception& ex) {
      *out = userText(ex);
    }
  }(&engine, &failure), 40000);
  std::cout << (failure.empty() ? "connect ok" : "connect failed: " + failure) << std::endl;
  bool direct = false;
  test::runTask([](std::vector<ProbeTarget> t, bool* out) -> Task<void> {
    *out = co_await probeInternet(std::nullopt, 2500, std::move(t));
  }(o.probeTargets, &direct));
  std::cout << (direct ? "direct probe ok" : "direct probe failed") << std::endl;
  // Disconnect so the child gives back the proxy state and ends its core before it exits.
  run(engine.disconnect());
}

}  // namespace
}  // namespace quorvel
