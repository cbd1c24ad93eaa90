#include "vpn/local_xray_engine.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "runtime/async.h"
#include "runtime/errors.h"
#include "vpn/client_config.h"
#include "vpn/connectivity_probe.h"
#include "vpn/xray_link.h"

namespace quorvel {

namespace {

constexpr const char* kConfigName = "quorvel-xray.json";
constexpr size_t kCoreLogLines = 5;
constexpr int kPortAttempts = 25;
constexpr unsigned kPortConnectMs = 300;
constexpr unsigned kPortRetryMs = 120;
constexpr gint64 kTunnelCheckMs = 6000;
constexpr gint64 kOtherVpnAfterMs = 4000;
constexpr unsigned kTunnelProbeMs = 4000;
constexpr unsigned kTunnelRetryMs = 400;

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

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

std::string privateConfigDir() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    std::string dir = std::string(runtime) + "/quorvel";
    if (makePrivateDir(dir)) return dir;
  }
  // A fresh directory with an unguessable name, made once per process (and
  // again should a temporary-files cleaner remove it).
  static std::string made;
  if (made.empty() || !makePrivateDir(made)) {
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp("quorvel-XXXXXX", &error);
    throwIfError(error);
    made = dir;
    g_free(dir);
  }
  return made;
}

Task<void> openPort(int port) {
  GSocketClient* client = g_socket_client_new();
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

}  // namespace

LocalXrayEngine::LocalXrayEngine(EngineOptions options) : opts(std::move(options)) {}

LocalXrayEngine::~LocalXrayEngine() {
  // A core must not outlive the engine that watches it.
  if (coreProcess) coreProcess->terminate();
}

std::string LocalXrayEngine::configPath() const {
  // Looked at on every use: the folder may have been removed meanwhile.
  if (opts.configDir.empty()) return privateConfigDir() + "/" + kConfigName;
  g_mkdir_with_parents(opts.configDir.c_str(), 0700);
  return opts.configDir + "/" + kConfigName;
}

int LocalXrayEngine::corePid() const { return coreProcess ? coreProcess->pid() : 0; }

void LocalXrayEngine::writeConfig(const std::string& text) {
  // Written to a fresh file and renamed into place with mode 0600: the server
  // credentials never land in a file someone else prepared or a link points to.
  GError* error = nullptr;
  g_file_set_contents_full(configPath().c_str(), text.data(), gssize(text.size()), G_FILE_SET_CONTENTS_CONSISTENT,
                           0600, &error);
  throwIfError(error);
}

Task<std::optional<std::string>> LocalXrayEngine::detectOtherVpn() { co_return std::nullopt; }

Task<bool> LocalXrayEngine::tryStopOtherVpn() { co_return false; }

Task<void> LocalXrayEngine::killStrayCore() {
  ProcessSpec command{{"pkill", "-f", opts.strayCorePattern}};
  co_await runProcess(std::move(command));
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
      throw Exception("Пакет приложения собран без VPN-ядра (xray) — положите xray, geoip.dat и geosite.dat в папку " +
                      xrayDir());
    throw Exception("Не найдено VPN-ядро (xray) — переустановите приложение");
  }
  auto alive = liveness.token();
  setStatus(VpnStatus::connecting);
  lastErrorText.reset();
  std::exception_ptr failure;
  try {
    co_await connectSteps(std::move(link), bypassRu, std::make_shared<bool>(false));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (alive) {
    setStatus(VpnStatus::error);
    try {
      co_await disconnect();
    } catch (const std::exception& e) {
      // The caller must learn why the connect failed, not why cleaning up did.
      g_message("disconnect after a failed connect: %s", textOf(e).c_str());
    }
  }
  std::rethrow_exception(failure);
}

Task<void> LocalXrayEngine::connectSteps(std::string link, bool bypassRu, std::shared_ptr<bool> coreExited) {
  auto alive = liveness.token();
  if (co_await detectOtherVpn()) co_await tryStopOtherVpn();

  writeConfig(clientConfig(xrayConfigFromLink(link), bypassRu, opts.socksPort, opts.httpPort));
  // A core still held from an earlier connect is replaced now; forgetting it
  // first keeps its end from being taken for the end of the new one.
  if (coreProcess) {
    coreProcess->terminate();
    coreProcess.reset();
  }
  co_await killStrayCore();
  if (!alive) co_return;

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

  co_await waitPort(coreExited);
  if (!alive) co_return;

  gint64 start = g_get_monotonic_time();
  auto elapsedMs = [start] { return (g_get_monotonic_time() - start) / 1000; };
  bool lookedForOtherVpn = false;
  std::string proxy = "127.0.0.1:" + std::to_string(opts.httpPort);
  while (elapsedMs() < kTunnelCheckMs && !*coreExited) {
    if (co_await probeInternet(proxy, kTunnelProbeMs, opts.probeTargets)) {
      if (!alive) co_return;
      co_await setSystemProxy(true);
      if (!alive) co_return;
      setStatus(VpnStatus::connected);
      co_return;
    }
    if (!alive) co_return;
    if (!lookedForOtherVpn && elapsedMs() > kOtherVpnAfterMs) {
      if (co_await detectOtherVpn()) co_await tryStopOtherVpn();
      lookedForOtherVpn = true;
    }
    co_await sleep(kTunnelRetryMs);
    if (!alive) co_return;
  }
  throw Exception(
      "Туннель не отвечает. Если установлен другой VPN — полностью закройте его (и удалите его профиль в настройках "
      "системы), затем попробуйте снова." +
      coreTail());
}

Task<void> LocalXrayEngine::waitPort(std::shared_ptr<bool> coreExited) {
  auto alive = liveness.token();
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    if (*coreExited) break;
    try {
      co_await withTimeout(kPortConnectMs, openPort(opts.httpPort));
      co_return;
    } catch (const std::exception&) {
    }
    co_await sleep(kPortRetryMs);
    if (!alive) co_return;
  }
  throw Exception("VPN-ядро не запустилось" + coreTail());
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
    lastErrorText =
        "Соединение перехватывает другое VPN-приложение. Нажмите «Подключиться» ещё раз — попробуем закрыть его "
        "автоматически.";
    spawn(disconnect(), "disconnect after an intercepted connection");
    setStatus(VpnStatus::error);
  }
}

void LocalXrayEngine::onCoreExit(const std::shared_ptr<ChildProcess>& core, const std::shared_ptr<bool>&) {
  // Only the core we still hold speaks for the connection: a core ended by a
  // disconnect, or by the stray-core clean-up of a newer connect, does not.
  if (!core || core != coreProcess) return;
  if (status() == VpnStatus::connected || status() == VpnStatus::connecting) {
    setStatus(VpnStatus::disconnected);
    spawn(setSystemProxy(false), "switching diversion off after the core ended");
  }
}

Task<void> LocalXrayEngine::disconnect() {
  auto alive = liveness.token();
  co_await setSystemProxy(false);
  if (!alive) co_return;
  if (coreProcess) {
    coreProcess->terminate();
    coreProcess.reset();
  }
  setStatus(VpnStatus::disconnected);
}

Task<void> LocalXrayEngine::cleanupAtLaunch() {
  try {
    co_await setSystemProxy(false);
  } catch (const std::exception& e) {
    g_message("resetting the system proxy at launch: %s", textOf(e).c_str());
  }
}

}  // namespace quorvel
