#include "vpn/local_xray_engine.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "runtime/async.h"
#include "runtime/file_write.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "vpn/client_config.h"
#include "vpn/connectivity_probe.h"
#include "vpn/local_conflict.h"
#include "vpn/xray_link.h"

namespace quorvel {

namespace {

constexpr const char* kConfigName = "quorvel-xray.json";
constexpr const char* kRecordName = "quorvel-xray.pid";
constexpr size_t kCoreLogLines = 5;
constexpr int kPortAttempts = 25;
constexpr unsigned kPortConnectMs = 300;
// The waits between port attempts add up to 25 waits of 120 ms. They start
// short, when a core usually opens its port, and grow from there.
constexpr unsigned kPortFirstRetryMs = 10;
constexpr unsigned kPortRetryTotalMs = kPortAttempts * 120;
constexpr gint64 kTunnelCheckMs = 6000;
constexpr gint64 kOtherVpnAfterMs = 4000;
constexpr unsigned kTunnelProbeMs = 4000;
constexpr unsigned kTunnelRetryMs = 400;
// How long a core may take to end after SIGTERM before it gets SIGKILL.
constexpr unsigned kCoreEndMs = 2000;
constexpr unsigned kCoreEndPollMs = 20;

// The wait after failed port attempt `n` (0-based): a straight ramp from
// kPortFirstRetryMs whose sum over all attempts is kPortRetryTotalMs.
unsigned portRetryMs(int n) {
  constexpr unsigned steps = kPortAttempts * (kPortAttempts - 1) / 2;
  constexpr unsigned spread = kPortRetryTotalMs - kPortAttempts * kPortFirstRetryMs;
  auto upTo = [&](int k) { return unsigned(k) * kPortFirstRetryMs + spread * unsigned(k * (k - 1) / 2) / steps; };
  return upTo(n + 1) - upTo(n);
}

// A connect that a disconnect or cancelConnect made stale.
class ConnectCancelled : public Failure {
 public:
  ConnectCancelled() : Failure("the connect was cancelled") {}
};

std::string validUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

// A directory only we can enter: ours, not a link, mode 0700.
bool makePrivateDir(const std::string& dir) {
  if (g_mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

struct PrivateDir {
  std::string path;
  bool temporary = false;  // made in the temporary folder: removed when unused
};

PrivateDir privateConfigDir() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    std::string dir = std::string(runtime) + "/quorvel";
    if (makePrivateDir(dir)) return {dir, false};
  }
  // One name per user, so a later run finds the record of a core this run
  // left behind.
  std::string perUser = std::string(g_get_tmp_dir()) + "/quorvel-" + std::to_string(getuid());
  if (makePrivateDir(perUser)) return {perUser, true};
  // Someone else holds that name: a fresh directory with an unguessable
  // name, made once per process (and again should a cleaner remove it).
  static std::string made;
  if (made.empty() || !makePrivateDir(made)) {
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp("quorvel-XXXXXX", &error);
    throwIfError(error);
    made = dir;
    g_free(dir);
  }
  return {made, true};
}

// What /proc tells about a process.
struct ProcInfo {
  bool found = false;
  char state = 0;
  unsigned long long startTime = 0;  // clock ticks after boot
  uid_t owner = 0;
  std::vector<std::string> argv;
};

ProcInfo procInfo(int pid) {
  ProcInfo info;
  const std::string base = "/proc/" + std::to_string(pid);
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents((base + "/stat").c_str(), &text, &size, nullptr)) return info;
  std::string line(text, size);
  g_free(text);
  // The command name may hold spaces and parentheses; the fields follow the
  // last closing one: state is field 3, the start time field 22.
  auto close = line.rfind(')');
  if (close == std::string::npos) return info;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  fields >> info.state;
  for (int i = 4; i < 22 && fields >> field; ++i) {
  }
  if (!(fields >> info.startTime)) return info;
  struct stat st;
  if (stat(base.c_str(), &st) != 0) return info;
  info.owner = st.st_uid;
  if (g_file_get_contents((base + "/cmdline").c_str(), &text, &size, nullptr)) {
    std::string all(text, size);
    g_free(text);
    size_t from = 0;
    while (from < all.size()) {
      size_t end = all.find('\0', from);
      if (end == std::string::npos) end = all.size();
      info.argv.push_back(all.substr(from, end - from));
      from = end + 1;
    }
  }
  info.found = true;
  return info;
}

bool endedOrOther(int pid, unsigned long long startTime) {
  ProcInfo p = procInfo(pid);
  return !p.found || p.state == 'Z' || p.state == 'X' || p.startTime != startTime;
}

// The core record: "core-pid core-start client-pid client-start" (older
// records lack the client).
struct CoreRecord {
  int pid = 0;
  unsigned long long startTime = 0;
  int clientPid = 0;
  unsigned long long clientStart = 0;
};

std::optional<CoreRecord> readCoreRecord(const std::string& path) {
  gchar* text = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return std::nullopt;
  long long pid = 0, clientPid = 0;
  unsigned long long startTime = 0, clientStart = 0;
  int fields = std::sscanf(text, "%lld %llu %lld %llu", &pid, &startTime, &clientPid, &clientStart);
  g_free(text);
  if (fields < 2 || pid <= 1 || pid >= INT_MAX) return std::nullopt;
  CoreRecord record{int(pid), startTime};
  if (fields == 4 && clientPid > 1 && clientPid < INT_MAX) {
    record.clientPid = int(clientPid);
    record.clientStart = clientStart;
  }
  return record;
}

// The client named in the record is another process that still runs.
bool clientOtherAndAlive(const CoreRecord& record) {
  return record.clientPid != 0 && record.clientPid != getpid() && !endedOrOther(record.clientPid, record.clientStart);
}

Task<void> openPort(int port) {
  GSocketClient* client = g_socket_client_new();
  // A local port: never through the desktop's proxy.
  g_socket_client_set_enable_proxy(client, FALSE);
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_socket_client_connect_to_host_async(client, "127.0.0.1", guint16(port), c, cb, d);
  });
  GError* error = nullptr;
  GSocketConnection* conn = g_socket_client_connect_to_host_finish(client, res, &error);
  g_object_unref(client);
  throwIfError(error);
  g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
  g_object_unref(conn);
}

// Accepts connections: something listens there.
Task<bool> portAnswers(int port) {
  try {
    co_await withTimeout(kPortConnectMs, openPort(port));
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

}  // namespace

LocalXrayEngine::LocalXrayEngine(EngineOptions options) : opts(std::move(options)) {}

LocalXrayEngine::~LocalXrayEngine() {
  // A core must not outlive the engine that watches it.
  if (coreProcess) coreProcess->terminate();
}

std::string LocalXrayEngine::privateDir() const {
  // Looked at on every use: the folder may have been removed meanwhile.
  if (opts.configDir.empty()) return privateConfigDir().path;
  g_mkdir_with_parents(opts.configDir.c_str(), 0700);
  return opts.configDir;
}

std::string LocalXrayEngine::configPath() const { return privateDir() + "/" + kConfigName; }

std::string LocalXrayEngine::coreRecordPath() const { return privateDir() + "/" + kRecordName; }

int LocalXrayEngine::corePid() const { return coreProcess ? coreProcess->pid() : 0; }

Task<void> LocalXrayEngine::writeConfig(std::string text) {
  // Written to a fresh file and renamed into place with mode 0600: the server
  // credentials never land in a file someone else prepared or a link points to.
  // The disk work happens off the main loop.
  co_await replaceFile(configPath(), std::move(text), true);
}

void LocalXrayEngine::recordCore(int pid) {
  ProcInfo p = procInfo(pid);
  if (!p.found) return;  // already gone: nothing to end later
  // The client that started it as well: at launch only a core whose client
  // is gone counts as left behind.
  ProcInfo client = procInfo(int(getpid()));
  std::string text = std::to_string(pid) + " " + std::to_string(p.startTime) + " " + std::to_string(getpid()) + " " +
                     std::to_string(client.startTime) + "\n";
  GError* error = nullptr;
  if (!g_file_set_contents_full(coreRecordPath().c_str(), text.data(), gssize(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    g_message("cannot record the core: %s", error->message);
    g_error_free(error);
  }
}

void LocalXrayEngine::removeCoreFiles() {
  PrivateDir dir{opts.configDir, false};
  if (dir.path.empty()) dir = privateConfigDir();
  g_remove((dir.path + "/" + kConfigName).c_str());
  g_remove((dir.path + "/" + kRecordName).c_str());
  // Fails while anything else is inside, which is as it should be.
  if (dir.temporary) g_rmdir(dir.path.c_str());
}

Task<std::optional<std::string>> LocalXrayEngine::detectOtherVpn() { co_return std::nullopt; }

Task<bool> LocalXrayEngine::tryStopOtherVpn() { co_return false; }

bool LocalXrayEngine::anotherInstanceHoldsCore() const {
  std::optional<CoreRecord> record = readCoreRecord(coreRecordPath());
  return record && clientOtherAndAlive(*record) && !endedOrOther(record->pid, record->startTime);
}

Task<void> LocalXrayEngine::killStrayCore() {
  auto alive = liveness.token();
  std::optional<CoreRecord> record = readCoreRecord(coreRecordPath());
  // Another instance of the client still runs this core: it is that
  // instance's, and so are its files.
  if (record && clientOtherAndAlive(*record)) co_return;
  if (record) {
    const int pid = record->pid;
    const unsigned long long startTime = record->startTime;
    // Only the very process that was recorded (the start time rules out a
    // reused id), owned by this user, running our core with our configuration.
    ProcInfo p = procInfo(pid);
    const std::string exe = xrayDir() + "/xray";
    const std::string config = configPath();
    bool exeNamed = (!p.argv.empty() && p.argv[0] == exe) || (p.argv.size() > 1 && p.argv[1] == exe);
    bool configNamed = std::find(p.argv.begin(), p.argv.end(), config) != p.argv.end();
    // The core this engine holds is not a stray one (the launch clean-up may
    // run beside an early connect).
    bool held = coreProcess && coreProcess->pid() == pid;
    if (!held && p.found && p.state != 'Z' && p.startTime == startTime && p.owner == getuid() && exeNamed &&
        configNamed) {
      kill(pid_t(pid), SIGTERM);
      // Its ports must be free before a new core wants them.
      gint64 deadline = g_get_monotonic_time() + gint64(kCoreEndMs) * 1000;
      while (!endedOrOther(int(pid), startTime) && g_get_monotonic_time() < deadline) {
        co_await sleep(kCoreEndPollMs);
        if (!alive) co_return;
      }
      if (!endedOrOther(int(pid), startTime)) kill(pid_t(pid), SIGKILL);
    }
  }
  // What a core left behind, unless a connect is about to use the folder.
  if (!coreProcess && connectsRunning == 0) removeCoreFiles();
}

Task<void> LocalXrayEngine::checkPortsFree() {
  if (anotherInstanceHoldsCore()) throw LocalConflict(sentenceOf(FailureKind::otherInstance));
  // Our own cores have ended by now; whatever answers is someone else's,
  // and a core of ours would fail on it obscurely or, worse, the checks
  // would run through it.
  bool taken = co_await portAnswers(opts.socksPort);
  if (!taken) taken = co_await portAnswers(opts.httpPort);
  if (taken)
    throw LocalConflict(
        sentenceOf(FailureKind::portsBusy, std::to_string(opts.socksPort) + " и " + std::to_string(opts.httpPort)));
}

std::string LocalXrayEngine::coreTail() const {
  if (log.empty()) return "";
  return "\n\nЯдро сказало: " + log.back();
}

Task<void> LocalXrayEngine::connect(std::string link, bool bypassRu, std::vector<std::string> directApps) {
  if (!g_file_test((xrayDir() + "/xray").c_str(), G_FILE_TEST_EXISTS)) {
    // A package built without the core says so in the core folder; there
    // reinstalling cannot help, and the person is told where the core goes.
    if (g_file_test((xrayDir() + "/" + kCoreNotIncludedMarker).c_str(), G_FILE_TEST_EXISTS))
      throw Exception(sentenceOf(FailureKind::coreNotIncluded, xrayDir()));
    throw Exception(sentenceOf(FailureKind::coreMissing));
  }
  auto alive = liveness.token();
  const unsigned generation = ++connectGen;
  ++connectsRunning;
  setStatus(VpnStatus::connecting);
  lastErrorText.reset();
  std::exception_ptr failure;
  bool cancelled = false;
  try {
    co_await connectSteps(std::move(link), bypassRu, std::make_shared<bool>(false), generation);
  } catch (const ConnectCancelled&) {
    cancelled = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) {
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  --connectsRunning;
  if (!failure) co_return;
  if (cancelled) {
    // Whoever cancelled cleans up; with nobody else at work, the status
    // must not stay "connecting".
    if (connectsRunning == 0 && disconnectsRunning == 0 && status() == VpnStatus::connecting) {
      if (coreProcess) co_await endCore(std::exchange(coreProcess, nullptr));
      if (alive && connectsRunning == 0 && disconnectsRunning == 0 && !coreProcess) {
        removeCoreFiles();
        if (status() == VpnStatus::connecting) setStatus(VpnStatus::disconnected);
      }
    }
    std::rethrow_exception(failure);
  }
  setStatus(VpnStatus::error);
  try {
    co_await disconnect();
  } catch (const std::exception& e) {
    // The caller must learn why the connect failed, not why cleaning up did.
    g_message("disconnect after a failed connect: %s", withoutControls(textOf(e)).c_str());
  }
  std::rethrow_exception(failure);
}

Task<void> LocalXrayEngine::connectSteps(std::string link, bool bypassRu, std::shared_ptr<bool> coreExited,
                                         unsigned generation) {
  auto alive = liveness.token();
  // After every wait: a disconnect or a cancel since then ends this connect
  // before it starts or diverts anything.
  auto stillCurrent = [&] {
    if (!alive || generation != connectGen) throw ConnectCancelled();
  };
  if (co_await detectOtherVpn()) co_await tryStopOtherVpn();
  stillCurrent();

  std::string config = clientConfig(xrayConfigFromLink(link), bypassRu, opts.socksPort, opts.httpPort);
  // A core still held from an earlier connect is replaced now; forgetting it
  // first keeps its end from being taken for the end of the new one. The
  // stray-core clean-up then waits until it has ended.
  if (coreProcess) {
    coreProcess->terminate();
    coreProcess.reset();
  }
  co_await killStrayCore();
  stillCurrent();
  co_await checkPortsFree();
  stillCurrent();
  co_await writeConfig(std::move(config));
  stillCurrent();

  log.clear();
  *coreExited = false;
  std::string dir = xrayDir();
  ProcessSpec command{{dir + "/xray", "run", "-c", configPath()}, dir, {{"XRAY_LOCATION_ASSET", dir}}};
  auto interceptHandled = std::make_shared<bool>(false);
  auto self = std::make_shared<std::weak_ptr<ChildProcess>>();
  auto token = liveness.token();
  coreProcess = ChildProcess::start(
      command,
      [this, token, self, interceptHandled](const std::string& line) {
        if (token && coreProcess && coreProcess == self->lock()) watchLine(line, interceptHandled);
      },
      [this, token, self, coreExited](int) {
        *coreExited = true;
        if (token) onCoreExit(self->lock(), coreExited);
      });
  *self = coreProcess;
  recordCore(coreProcess->pid());

  co_await waitPort(coreExited, generation);
  stillCurrent();

  gint64 start = g_get_monotonic_time();
  auto elapsedMs = [start] { return (g_get_monotonic_time() - start) / 1000; };
  bool lookedForOtherVpn = false;
  std::string proxy = "127.0.0.1:" + std::to_string(opts.httpPort);
  while (elapsedMs() < kTunnelCheckMs && !*coreExited) {
    if (co_await probeInternet(proxy, kTunnelProbeMs, opts.probeTargets)) {
      stillCurrent();
      co_await setSystemProxy(true);
      stillCurrent();
      setStatus(VpnStatus::connected);
      co_return;
    }
    stillCurrent();
    if (!lookedForOtherVpn && elapsedMs() > kOtherVpnAfterMs) {
      if (co_await detectOtherVpn()) co_await tryStopOtherVpn();
      stillCurrent();
      lookedForOtherVpn = true;
    }
    co_await sleep(kTunnelRetryMs);
    stillCurrent();
  }
  throw Exception(sentenceOf(FailureKind::tunnelSilent) + coreTail());
}

Task<bool> LocalXrayEngine::carriesTraffic() {
  if (!coreProcess || status() != VpnStatus::connected) co_return false;
  co_return co_await probeInternet("127.0.0.1:" + std::to_string(opts.httpPort), kTunnelProbeMs, opts.probeTargets);
}

Task<void> LocalXrayEngine::waitPort(std::shared_ptr<bool> coreExited, unsigned generation) {
  auto alive = liveness.token();
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    if (*coreExited) break;
    try {
      co_await withTimeout(kPortConnectMs, openPort(opts.httpPort));
      co_return;
    } catch (const std::exception&) {
    }
    if (!alive || generation != connectGen) co_return;
    co_await sleep(portRetryMs(attempt));
    if (!alive || generation != connectGen) co_return;
  }
  throw Exception(sentenceOf(FailureKind::coreDidNotStart) + coreTail());
}

void LocalXrayEngine::watchLine(const std::string& raw, const std::shared_ptr<bool>& interceptHandled) {
  std::string line = validUtf8(raw);
  std::string text = trimmed(line);
  if (!text.empty()) {
    log.push_back(text);
    if (log.size() > kCoreLogLines) log.pop_front();
  }
  if (*interceptHandled) return;
  if (line.find("received real certificate") != std::string::npos && status() == VpnStatus::connected) {
    *interceptHandled = true;
    lastErrorText = sentenceOf(FailureKind::otherVpn);
    spawn(disconnect(), "disconnect after an intercepted connection");
    setStatus(VpnStatus::error);
  }
}

void LocalXrayEngine::onCoreExit(const std::shared_ptr<ChildProcess>& core, const std::shared_ptr<bool>&) {
  // Only the core we still hold speaks for the connection: a core ended by a
  // disconnect, or by the stray-core clean-up of a newer connect, does not.
  if (!core || core != coreProcess) return;
  // Its configuration and record have served their purpose; a connect still
  // waiting on it fails next.
  removeCoreFiles();
  if (status() == VpnStatus::connected || status() == VpnStatus::connecting) {
    setStatus(VpnStatus::disconnected);
    spawn(setSystemProxy(false), "switching diversion off after the core ended");
  }
}

Task<void> LocalXrayEngine::endCore(std::shared_ptr<ChildProcess> core) {
  core->terminate();
  try {
    co_await withTimeout(kCoreEndMs, core->waitExit());
  } catch (const TimeoutError&) {
    core->terminate(true);
  }
}

Task<void> LocalXrayEngine::disconnect() {
  // A connect still running must not start or divert anything after this.
  cancelConnect();
  auto alive = liveness.token();
  ++disconnectsRunning;
  struct Leave {
    LocalXrayEngine* self;
    AliveToken alive;
    ~Leave() {
      if (alive) --self->disconnectsRunning;
    }
  } leave{this, alive};
  if (!coreProcess && anotherInstanceHoldsCore()) {
    // Nothing of ours runs: the proxy settings and the tunnel are the other
    // instance's, which is connected through them.
    setStatus(VpnStatus::disconnected);
    co_return;
  }
  co_await setSystemProxy(false);
  if (!alive) co_return;
  if (coreProcess) {
    // Waited for, so its files go with it and its ports are free.
    co_await endCore(std::exchange(coreProcess, nullptr));
    if (!alive) co_return;
    if (!coreProcess && connectsRunning == 0) removeCoreFiles();
  }
  setStatus(VpnStatus::disconnected);
}

Task<void> LocalXrayEngine::cleanupAtLaunch() {
  auto alive = liveness.token();
  if (anotherInstanceHoldsCore()) {
    // Instances are independent: what a running one holds is not left over.
    g_message("another instance of the client holds the core: its core and proxy settings stay");
    co_return;
  }
  // A core a killed client left behind still holds the local ports.
  try {
    co_await killStrayCore();
  } catch (const std::exception& e) {
    g_message("ending a core left from before: %s", withoutControls(textOf(e)).c_str());
  }
  if (!alive) co_return;
  try {
    co_await setSystemProxy(false);
  } catch (const std::exception& e) {
    g_message("resetting the system proxy at launch: %s", withoutControls(textOf(e)).c_str());
  }
}

}  // namespace quorvel
