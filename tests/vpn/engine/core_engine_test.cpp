// The engine against a real core: Debian's v2ray behind the "xray" launcher,
// a VLESS server on loopback and a check server answering 204.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine_test_support.h"
#include "runtime/async.h"
#include "runtime/errors.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel {
namespace {

using test::StatusLog;

// Only the start of the message is fixed, so it is checked with rfind(prefix, 0), which is true
// only for a match at position 0.
constexpr const char* kServiceMissingPrefix =
    "Полный туннель не установлен — работает системный прокси, и часть программ идёт мимо VPN. Установите пакет "
    ".deb с ";

// Builds the vector that the status logs are compared against.
std::vector<std::string> seq(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

// Signal 0 only probes for the process, and EPERM means it exists under another user. The pid > 0
// guard matters because kill with 0 or -1 addresses groups of processes, not one process.
bool processExists(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Runs `connect` and hands back its failure's user text ("" on success).
std::string connectText(VpnEngine& engine, const std::string& link, bool bypassRu = true,
                        std::vector<std::string> apps = {}) {
  // An empty string means success, so an empty failure text is replaced and cannot be mistaken for
  // a successful connect.
  std::string failure;
  test::runTask(
      [](VpnEngine* e, std::string l, bool ru, std::vector<std::string> a, std::string* out) -> Task<void> {
        try {
          co_await e->connect(l, ru, a);
        } catch (const std::exception& ex) {
          *out = userText(ex);
          if (out->empty()) *out = "(empty failure)";
        }
      }(&engine, link, bypassRu, std::move(apps), &failure),
      40000);
  return failure;
}

// Runs disconnect to completion on the test loop.
void disconnect(VpnEngine& engine) {
  test::runTask([](VpnEngine* e) -> Task<void> { co_await e->disconnect(); }(&engine));
}

// Each test owns at most one engine. The unique_ptr lets TearDown and the engine-destruction test
// end it explicitly.
class RealCore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(core.ok()) << core.error(); }
  void TearDown() override {
    // No core may outlive its test.
    if (engine && engine->corePid()) disconnect(*engine);
  }
  // Replaces any earlier engine, destroying it first.
  LinuxTunEngine& make(EngineOptions o) {
    engine = std::make_unique<LinuxTunEngine>(std::move(o));
    return *engine;
  }
  LinuxTunEngine& make() { return make(test::standInOptions(core, sandbox)); }

  // Members are destroyed in reverse order, so the engine goes first, before the core and sandbox
  // it uses.
  test::DesktopSandbox sandbox;
  test::StandInCore core;
  std::unique_ptr<LinuxTunEngine> engine;
};

TEST_F(RealCore, ConnectCarriesTrafficThroughTheServerAndDisconnectRestores) {
  auto& e = make();
  StatusLog log(e);
  ASSERT_EQ(connectText(e, core.link()), "");
  EXPECT_EQ(e.status(), VpnStatus::connected);
  EXPECT_EQ(log.settled(), seq({"connecting", "connected"}));
  // The tunnel check went through the core and the VLESS server.
  EXPECT_GE(core.requestsThroughServer(), 1u);

  // The HTTP port carries traffic of other clients as well.
  size_t before = core.requestsThroughServer();
  bool ok = false;
  // Probes through the HTTP port to the loopback check server, so the server's request count must
  // grow.
  test::runTask([](int httpPort, int target, bool* out) -> Task<void> {
    *out = co_await probeInternet("127.0.0.1:" + std::to_string(httpPort), 4000, test::loopbackTargets(target));
  }(e.options().httpPort, core.checkServer().port(), &ok));
  EXPECT_TRUE(ok);
  EXPECT_GT(core.requestsThroughServer(), before);

  // No tunnel service here: the system proxy points at the core.
  ASSERT_TRUE(e.lastError().has_value());
  // The error starts with the missing-service text, which shows the engine fell back to the system
  // proxy.
  EXPECT_EQ(e.lastError()->rfind(kServiceMissingPrefix, 0), 0u) << *e.lastError();
  // gsettings prints string values in quotes, hence 'manual'.
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");
  EXPECT_FALSE(e.tunUp());

  int pid = e.corePid();
  ASSERT_TRUE(processExists(pid));
  // Clearing the log leaves only the statuses that disconnect itself publishes.
  log.clear();
  disconnect(e);
  EXPECT_EQ(e.status(), VpnStatus::disconnected);
  EXPECT_EQ(log.settled(), seq({"disconnected"}));
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
  // The core exits asynchronously, so the test waits for it.
  EXPECT_TRUE(test::spinUntil([&] { return !processExists(pid); }, 5000)) << "the core still runs";
  // The server's credentials and the core's record go with the core.
  EXPECT_FALSE(g_file_test(e.configPath().c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test(e.coreRecordPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(RealCore, ConfigurationFileIsTheClientDocumentReadableOnlyByUs) {
  auto& e = make();
  ASSERT_EQ(connectText(e, core.link(), false), "");
  struct stat st;
  // lstat does not follow links, so a symlink at this path would not count as a regular file.
  ASSERT_EQ(lstat(e.configPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(e.configPath(), core.configDir() + "/quorvel-xray.json");
  auto doc = nlohmann::ordered_json::parse(test::readFile(e.configPath()));
  ASSERT_EQ(doc["inbounds"].size(), 2u);
  EXPECT_EQ(doc["inbounds"][0]["tag"], "socks");
  EXPECT_EQ(doc["inbounds"][0]["port"], e.options().socksPort);
  EXPECT_EQ(doc["inbounds"][1]["tag"], "http");
  EXPECT_EQ(doc["inbounds"][1]["port"], e.options().httpPort);
  // With the flag off, only the three base rules are present.
  EXPECT_EQ(doc["routing"]["rules"].size(), 3u) << "route mode off: base rules only";
  // Compact text, as the core reads it.
  EXPECT_EQ(test::readFile(e.configPath()).find('\n'), std::string::npos);
}

// A symlink placed at the config path points at a file outside the folder. After connect, that
// file is unchanged and the path holds a regular file, so the link was replaced rather than
// written through.
TEST_F(RealCore, ConfigurationIsNeverWrittenThroughALink) {
  auto& e = make();
  std::string victim = core.configDir() + "/../victim.txt";
  test::writeFile(victim, "keep me");
  g_mkdir_with_parents(core.configDir().c_str(), 0700);
  ASSERT_EQ(symlink(victim.c_str(), e.configPath().c_str()), 0);
  ASSERT_EQ(connectText(e, core.link()), "");
  EXPECT_EQ(test::readFile(victim), "keep me");
  struct stat st;
  ASSERT_EQ(lstat(e.configPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(RealCore, KillingTheCoreDisconnectsThroughTheExitHandler) {
  auto& e = make();
  StatusLog log(e);
  ASSERT_EQ(connectText(e, core.link()), "");
  ASSERT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");
  log.clear();
  // SIGKILL cannot be caught, so only the engine's exit handler can notice that the core is gone.
  ASSERT_EQ(kill(e.corePid(), SIGKILL), 0);
  ASSERT_TRUE(test::spinUntil([&] { return e.status() == VpnStatus::disconnected; }));
  // Diversion is switched off without anybody calling disconnect.
  EXPECT_TRUE(test::spinUntil([&] { return sandbox.gsettingsGet("org.gnome.system.proxy", "mode") == "'none'"; }));
  // The log holds only "disconnected", with no error.
  EXPECT_EQ(log.settled(), seq({"disconnected"})) << "a core that ends by itself is no error";
}

TEST_F(RealCore, ConfigurationTheCoreRejectsEndsWithItsLastLine) {
  auto& e = make();
  StatusLog log(e);
  // v2ray has no xhttp transport: it refuses the document and exits.
  std::string link = core.link();
  // Swaps the 8 characters of "type=tcp". This needs the link to contain them, since a missing
  // match makes find return npos and replace throw.
  link.replace(link.find("type=tcp"), 8, "type=xhttp");
  std::string text = connectText(e, link);
  ASSERT_FALSE(e.coreLog().empty());
  std::string last = e.coreLog().back();
  EXPECT_NE(last.find("xhttp"), std::string::npos) << last;
  EXPECT_EQ(text, "VPN-ядро не запустилось\n\nЯдро сказало: " + last);
  EXPECT_EQ(e.status(), VpnStatus::disconnected);
  // The core starts, then exits on its own, which is why "disconnected" comes before "error".
  EXPECT_EQ(log.settled(), seq({"connecting", "disconnected", "error", "disconnected"}));
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
}

TEST_F(RealCore, ServerThatNeverAnswersGivesTheTunnelText) {
  auto& e = make();
  StatusLog log(e);
  std::string text = connectText(e, core.deadLink());
  EXPECT_EQ(text.rfind("Туннель не отвечает. Если установлен другой VPN — полностью закройте его (и удалите его "
                       "профиль в настройках системы), затем попробуйте снова.",
                       0),
            0u)
      << text;
  // The core may print nothing. When it did print, the text must end with its last line.
  if (!e.coreLog().empty()) {
    EXPECT_EQ(text.substr(text.size() - e.coreLog().back().size()), e.coreLog().back());
  }
  EXPECT_EQ(log.settled(), seq({"connecting", "error", "disconnected"}));
  EXPECT_EQ(e.corePid(), 0);
}

TEST_F(RealCore, UnsupportedLinkFailsAfterConnectingAndCleansUp) {
  auto& e = make();
  StatusLog log(e);
  // An unsupported protocol fails only after connecting has been published. It still ends
  // disconnected, with no core left running.
  EXPECT_EQ(connectText(e, "trojan://secret@127.0.0.1:443"),
            "Этот протокол появится в следующем обновлении — выберите другой сервер");
  EXPECT_EQ(log.settled(), seq({"connecting", "error", "disconnected"}));
  EXPECT_EQ(e.corePid(), 0);
}

TEST_F(RealCore, MissingCoreFailsWithoutAnyStatus) {
  test::TempDir empty;
  auto o = test::standInOptions(core, sandbox);
  o.coreDir = empty.path();
  auto& e = make(o);
  StatusLog log(e);
  // The missing core is found before any status is published or any file is written.
  EXPECT_EQ(connectText(e, core.link()), "Не найдено VPN-ядро (xray) — переустановите приложение");
  EXPECT_TRUE(log.settled().empty());
  EXPECT_EQ(e.status(), VpnStatus::disconnected);
  EXPECT_FALSE(g_file_test(e.configPath().c_str(), G_FILE_TEST_EXISTS)) << "nothing is written";
}

// A package built without the core leaves a note in the core folder:
// reinstalling would not help there, so the message says where the core goes.
TEST_F(RealCore, MissingCoreOfAPackageBuiltWithoutItSaysWhereTheCoreGoes) {
  test::TempDir bare;
  // The marker file in the core folder changes the message to one naming that folder.
  test::writeFile(bare.file(LocalXrayEngine::kCoreNotIncludedMarker), "no core in this package\n");
  auto o = test::standInOptions(core, sandbox);
  o.coreDir = bare.path();
  auto& e = make(o);
  StatusLog log(e);
  EXPECT_EQ(connectText(e, core.link()),
            "Пакет приложения собран без VPN-ядра (xray) — положите xray, geoip.dat и geosite.dat в папку " +
                bare.path());
  EXPECT_TRUE(log.settled().empty());
  EXPECT_EQ(e.status(), VpnStatus::disconnected);
}

TEST_F(RealCore, ANewConnectEndsTheCoreOfTheLastOneWithoutLosingItsOwnStatus) {
  auto& e = make();
  StatusLog log(e);
  ASSERT_EQ(connectText(e, core.link()), "");
  // The first core's pid, kept to check that the second connect ends it.
  int first = e.corePid();
  // Connecting again without a disconnect: the stray-core clean-up ends the
  // first core, whose end must not count as the new tunnel's end.
  ASSERT_EQ(connectText(e, core.link()), "");
  EXPECT_NE(e.corePid(), first);
  EXPECT_TRUE(test::spinUntil([&] { return !processExists(first); }, 5000));
  // This gives the first core's exit handler time to run, so a wrong status change caused by it
  // would show up.
  test::spinFor(200);
  EXPECT_EQ(e.status(), VpnStatus::connected);
  EXPECT_EQ(log.settled(), seq({"connecting", "connected", "connecting", "connected"}));
}

// The controller gave up on this connect (its time limit) and nobody
// disconnects: once stale, the connect ends its own core and diverts nothing,
// even when the tunnel starts answering afterwards.
TEST_F(RealCore, ACancelledConnectEndsItsCoreAndDivertsNothing) {
  auto& e = make();
  StatusLog log(e);
  // The hanging check server keeps connect waiting on its probe. spawn, unlike runTask, lets the
  // test act while connect is still waiting.
  core.checkServer().setHang(true);
  bool done = false;
  std::string failure;
  spawn([](VpnEngine* e, std::string link, bool* done, std::string* failure) -> Task<void> {
    try {
      co_await e->connect(link, false, {});
    } catch (const std::exception& ex) {
      *failure = textOf(ex);
    }
    *done = true;
  }(&e, core.link(), &done, &failure));
  // A request at the check server means the core is up and connect is probing.
  ASSERT_TRUE(test::spinUntil([&] { return core.checkServer().requests().size() >= 1; }, 20000));
  int pid = e.corePid();
  ASSERT_GT(pid, 0);
  e.cancelConnect();
  // Un-hanging after the cancel lets the probe succeed late, and the stale connect must still
  // divert nothing.
  core.checkServer().setHang(false);
  ASSERT_TRUE(test::spinUntil([&] { return done; }, 20000));
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(e.status(), VpnStatus::disconnected);
  EXPECT_EQ(e.corePid(), 0);
  EXPECT_TRUE(test::spinUntil([&] { return !processExists(pid); }, 5000));
  // Only 'manual' is ruled out, because the mode may never have been set.
  EXPECT_NE(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'manual'");
  EXPECT_FALSE(g_file_test(e.configPath().c_str(), G_FILE_TEST_EXISTS));
  // There is no "error" in the log: a cancelled connect ends as a plain disconnect.
  EXPECT_EQ(log.settled(), seq({"connecting", "disconnected"}));
}

// One HTTP request over the core's SOCKS port; yields the status line.
Task<std::string> getThroughSocks(int socksPort, int targetPort) {
  GSocketClient* client = g_socket_client_new();
  // Every URI resolves to the SOCKS proxy. The client keeps its own reference to the resolver, so
  // the local one is dropped at once.
  GProxyResolver* resolver =
      g_simple_proxy_resolver_new(("socks5://127.0.0.1:" + std::to_string(socksPort)).c_str(), nullptr);
  g_socket_client_set_proxy_resolver(client, resolver);
  g_object_unref(resolver);
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_socket_client_connect_to_host_async(client, "127.0.0.1", guint16(targetPort), c, cb, d);
  });
  GError* error = nullptr;
  GSocketConnection* conn = g_socket_client_connect_to_host_finish(client, res, &error);
  // The client is released before the error check. throwIfError throws when the connection failed.
  g_object_unref(client);
  throwIfError(error);
  std::string request = "GET /generate_204 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // A blocking write whose result is not checked. A failed write shows up as an empty or wrong
  // status line.
  g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(conn)), request.data(), request.size(), nullptr,
                            nullptr, nullptr);
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(conn));
  std::string answer;
  // Reads until the first CRLF arrives. An empty or failed read ends the loop early with whatever
  // has arrived.
  while (answer.find("\r\n") == std::string::npos) {
    GAsyncResult* r = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_input_stream_read_bytes_async(in, 1024, G_PRIORITY_DEFAULT, c, cb, d);
    });
    GBytes* bytes = g_input_stream_read_bytes_finish(in, r, nullptr);
    gsize size = bytes ? g_bytes_get_size(bytes) : 0;
    if (size) answer.append(static_cast<const char*>(g_bytes_get_data(bytes, nullptr)), size);
    if (bytes) g_bytes_unref(bytes);
    if (!size) break;
  }
  g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
  g_object_unref(conn);
  // Without a CRLF, find returns npos, and substr then returns the whole answer.
  co_return answer.substr(0, answer.find("\r\n"));
}

TEST_F(RealCore, SocksPortCarriesTrafficThroughTheServer) {
  auto& e = make();
  ASSERT_EQ(connectText(e, core.link()), "");
  size_t before = core.requestsThroughServer();
  std::string status;
  test::runTask([](int socks, int target, std::string* out) -> Task<void> {
    *out = co_await getThroughSocks(socks, target);
  }(e.options().socksPort, core.checkServer().port(), &status));
  EXPECT_EQ(status, "HTTP/1.1 204 No Content");
  // Exactly one request passes through the server, which is the one sent here.
  EXPECT_EQ(core.requestsThroughServer(), before + 1);
}

TEST_F(RealCore, AnEngineThatGoesAwayEndsItsCore) {
  auto& e = make();
  ASSERT_EQ(connectText(e, core.link()), "");
  int pid = e.corePid();
  // Destroying the engine without disconnecting must still end its core.
  engine.reset();
  EXPECT_TRUE(test::spinUntil([&] { return !processExists(pid); }, 5000));
}

// ---- what the core prints ----

class TalkingCore : public RealCore {
 protected:
  test::StandInCore talking{true};
  LinuxTunEngine& makeTalking() {
    auto o = test::standInOptions(talking, sandbox);
    return make(o);
  }
  void SetUp() override { ASSERT_TRUE(talking.ok()) << talking.error(); }
};

// A warning line in the core's log format, used as the line that signals interception.
constexpr const char* kIntercept = "2026/12/17 10:00:00 [Warning] REALITY: received real certificate (potential MITM)";

TEST_F(TalkingCore, InterceptLineWhileConnectedReactsOnce) {
  auto& e = makeTalking();
  StatusLog log(e);
  ASSERT_EQ(connectText(e, talking.link()), "");
  log.clear();
  // The line is printed twice, but only one error and one disconnect may follow. The wait of 300
  // would let a second reaction appear.
  talking.say({kIntercept, kIntercept});
  ASSERT_TRUE(log.waitFor(2));
  test::spinFor(300);
  EXPECT_EQ(log.values(), seq({"error", "disconnected"}));
  EXPECT_EQ(e.lastError(),
            "Соединение перехватывает другое VPN-приложение. Нажмите «Подключиться» ещё раз — попробуем закрыть его "
            "автоматически.");
  EXPECT_EQ(e.status(), VpnStatus::disconnected);
  EXPECT_EQ(e.corePid(), 0);
  EXPECT_EQ(sandbox.gsettingsGet("org.gnome.system.proxy", "mode"), "'none'");
}

TEST_F(TalkingCore, InterceptLineWhileConnectingIsOnlyLogged) {
  auto& e = makeTalking();
  StatusLog log(e);
  // Printed as soon as the core starts, before the tunnel answers.
  talking.say({kIntercept});
  // Connect must succeed even though the line was printed during connecting.
  ASSERT_EQ(connectText(e, talking.link()), "");
  EXPECT_FALSE(talking.sayPending()) << "the core printed the line";
  test::spinFor(200);
  EXPECT_EQ(log.settled(), seq({"connecting", "connected"}));
  EXPECT_EQ(e.status(), VpnStatus::connected);
  // The last error is still the full-tunnel notice, not the interception text.
  EXPECT_NE(e.lastError().value_or("").find("Полный туннель"), std::string::npos);
}

TEST_F(TalkingCore, OnlyTheLastFiveNonEmptyLinesAreKept) {
  auto& e = makeTalking();
  ASSERT_EQ(connectText(e, talking.link()), "");
  // Blank lines are dropped and "  four  " is trimmed. That leaves seven lines, of which the last
  // five, "three" to "seven", are kept.
  talking.say({"one", "two", "   ", "three", "", "  four  ", "five", "six", "seven"});
  ASSERT_TRUE(test::spinUntil([&] { return !e.coreLog().empty() && e.coreLog().back() == "seven"; }));
  EXPECT_EQ(std::vector<std::string>(e.coreLog().begin(), e.coreLog().end()),
            (std::vector<std::string>{"three", "four", "five", "six", "seven"}));
}

}  // namespace
}  // namespace quorvel
