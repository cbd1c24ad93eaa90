#include "vpn/linux_tun_engine.h"

#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include "build_config.h"
#include "runtime/async.h"
#include "runtime/file_write.h"
#include "runtime/text.h"
#include "vpn/connectivity_probe.h"
#include "vpn/tun_config.h"

namespace quorvel {

namespace {

constexpr const char* kService = "quorvel-tun.service";
constexpr const char* kTunnelProgram = "/opt/quorvel/sing-box/sing-box";
constexpr int kOldTunnelChecks = 12;
constexpr unsigned kTunnelPollMs = 250;
constexpr int kWatchdogMisses = 2;

// The product's web site: the primary mirror domain.
std::string siteDomain() {
  std::string mirrors = build::kMirrors;
  return mirrors.substr(0, mirrors.find(';'));
}

bool isDirectory(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// Replaces the file in one step; a link at that name is replaced, not
// followed. The service reads it at once, so it is written off the main loop.
Task<void> writeText(std::string path, std::string text) { return replaceFile(std::move(path), std::move(text), false); }

void removeIfPresent(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  if (!g_file_delete(file, nullptr, &error)) {
    bool missing = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    g_object_unref(file);
    if (missing) {
      g_error_free(error);
      return;
    }
    throwIfError(error);
  }
  g_object_unref(file);
}

std::string jsonList(const std::vector<std::string>& items) {
  return nlohmann::json(items).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

LinuxTunEngine::LinuxTunEngine(EngineOptions options) : LinuxVpnEngine(std::move(options)) {}

LinuxTunEngine::~LinuxTunEngine() { cancelWatch(); }

Task<void> LinuxTunEngine::connect(std::string serverLinkText, bool bypassRu, std::vector<std::string> directApps) {
  apps = directApps;
  link = serverLinkText;
  co_await LinuxVpnEngine::connect(std::move(serverLinkText), bypassRu, std::move(directApps));
}

Task<bool> LinuxTunEngine::serviceExists() {
  // Asked once per run: the service comes with the package, so installing
  // it means a new run anyway.
  if (serviceKnown) co_return *serviceKnown;
  auto alive = liveness.token();
  bool exists = false;
  try {
    ProcessSpec command{{"systemctl", "cat", kService}};
    exists = co_await runProcess(std::move(command)) == 0;
  } catch (const std::exception&) {
    exists = false;
  }
  if (alive) serviceKnown = exists;
  co_return exists;
}

Task<bool> LinuxTunEngine::coreRunning() {
  try {
    ProcessSpec command{{"pgrep", "-f", kTunnelProgram}};
    co_return co_await runProcess(std::move(command)) == 0;
  } catch (const std::exception&) {
    co_return false;
  }
}

Task<void> LinuxTunEngine::setSystemProxy(bool on) {
  auto alive = liveness.token();
  if (!on) {
    // The watchdog goes first, so a stop we asked for never counts as a loss.
    cancelWatch();
    co_await stopTun();
    if (!alive) co_return;
    tunnelUp = false;
    co_await LinuxVpnEngine::setSystemProxy(false);
    co_return;
  }
  // Called by a connect: once that connect is stale, nothing more is
  // switched on.
  const unsigned generation = connectGeneration();
  auto stale = [this, alive, generation] { return !alive || connectGeneration() != generation; };
  if (!co_await serviceExists()) {
    if (stale()) co_return;
    lastErrorText = sentenceOf(FailureKind::tunnelNotInstalled, siteDomain());
    co_await LinuxVpnEngine::setSystemProxy(true);
    co_return;
  }
  if (stale()) co_return;
  bool up = co_await startTun(stale);
  if (stale()) co_return;
  if (up) {
    tunnelUp = true;
    watch();
    // The desktop's proxy settings must not point at the core while the
    // tunnel carries everything.
    co_await LinuxVpnEngine::setSystemProxy(false);
    co_return;
  }
  tunnelUp = false;
  lastErrorText = sentenceOf(FailureKind::adapterFailed);
  co_await stopTun();
  if (stale()) co_return;
  co_await LinuxVpnEngine::setSystemProxy(true);
}

Task<bool> LinuxTunEngine::startTun(std::function<bool()> stale) {
  try {
    co_return co_await startTunSteps(std::move(stale));
  } catch (const std::exception& e) {
    g_message("tunnel start failed: %s", withoutControls(textOf(e)).c_str());
    co_return false;
  }
}

Task<bool> LinuxTunEngine::startTunSteps(std::function<bool()> stale) {
  auto alive = liveness.token();
  if (co_await coreRunning()) {
    // A tunnel left from before: ask it to end and give it a moment.
    co_await stopTun();
    for (int i = 0; i < kOldTunnelChecks; ++i) {
      if (!co_await coreRunning()) break;
      co_await sleep(kTunnelPollMs);
    }
  }
  if (stale()) co_return false;
  if (isDirectory(opts.tunDir)) {
    removeIfPresent(tunFile("stop"));
    co_await writeText(tunFile("apps.json"), jsonList(apps));
    auto addresses = co_await serverAddressesFor(link);
    if (stale()) co_return false;
    co_await writeText(tunFile("servers.json"), jsonList(addresses));
  }
  if (isDirectory(opts.tunDir)) co_await writeText(tunFile("run"), "1");
  ProcessSpec startService{{"systemctl", "start", "--no-ask-password", kService}};
  co_await runProcess(std::move(startService));

  gint64 start = g_get_monotonic_time();
  while (true) {
    // Asked for after a disconnect had stopped it: stop it again.
    if (stale()) {
      if (alive) co_await stopTun();
      co_return false;
    }
    if ((g_get_monotonic_time() - start) / 1000 >= gint64(opts.tunStartLimitMs)) co_return false;
    co_await sleep(kTunnelPollMs);
    if (stale()) continue;
    if (co_await coreRunning() && co_await probeInternet(std::nullopt, kProbeTimeoutMs, opts.probeTargets) &&
        !stale())
      co_return true;
  }
}

Task<void> LinuxTunEngine::stopTun() {
  try {
    if (isDirectory(opts.tunDir)) {
      removeIfPresent(tunFile("run"));
      co_await writeText(tunFile("stop"), "1");
    }
  } catch (const std::exception& e) {
    g_message("asking the tunnel to stop: %s", withoutControls(textOf(e)).c_str());
  }
  try {
    ProcessSpec command{{"systemctl", "stop", "--no-ask-password", kService}};
    co_await runProcess(std::move(command));
  } catch (const std::exception& e) {
    g_message("stopping the tunnel service: %s", withoutControls(textOf(e)).c_str());
  }
}

void LinuxTunEngine::cancelWatch() {
  if (watchTimer) g_source_remove(watchTimer);
  watchTimer = 0;
  ++watchGeneration;  // checks still waiting for pgrep are ignored
}

void LinuxTunEngine::watch() {
  cancelWatch();
  misses = 0;
  struct Tick {
    LinuxTunEngine* engine;
    AliveToken alive;
  };
  watchTimer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, opts.watchdogIntervalMs,
      +[](gpointer data) -> gboolean {
        auto* tick = static_cast<Tick*>(data);
        if (!tick->alive) return G_SOURCE_REMOVE;
        LinuxTunEngine* self = tick->engine;
        if (!self->tunnelUp) {
          self->watchTimer = 0;
          return G_SOURCE_REMOVE;
        }
        // Each check runs on its own, so a slow one never delays the next tick.
        spawn(self->watchTick(self->watchGeneration), "tunnel watchdog");
        return G_SOURCE_CONTINUE;
      },
      new Tick{this, liveness.token()}, +[](gpointer data) { delete static_cast<Tick*>(data); });
}

Task<void> LinuxTunEngine::watchTick(unsigned generation) {
  auto alive = liveness.token();
  bool running = co_await coreRunning();
  if (!alive || generation != watchGeneration || !tunnelUp) co_return;
  if (running) {
    misses = 0;
    co_return;
  }
  if (++misses < kWatchdogMisses) co_return;
  cancelWatch();
  tunnelUp = false;
  lastErrorText = sentenceOf(FailureKind::adapterStopped);
  co_await disconnect();
  if (!alive) co_return;
  co_await reportError();
}

Task<void> LinuxTunEngine::cleanupAtLaunch() {
  auto alive = liveness.token();
  // A running instance's tunnel is not one left from before.
  if (anotherInstanceHoldsCore()) {
    co_await LinuxVpnEngine::cleanupAtLaunch();
    co_return;
  }
  try {
    if (co_await serviceExists() && co_await coreRunning()) co_await stopTun();
  } catch (const std::exception& e) {
    g_message("stopping a tunnel left from before: %s", withoutControls(textOf(e)).c_str());
  }
  if (!alive) co_return;
  co_await LinuxVpnEngine::cleanupAtLaunch();
}

}  // namespace quorvel
