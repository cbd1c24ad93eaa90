// AppState: construction, lifecycle hooks and the stored settings.
#include "state/app_state.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "runtime/async.h"
#include "runtime/periodic_timer.h"
#include "runtime/pref_store.h"
#include "runtime/system_events.h"

namespace quorvel {

namespace {
constexpr unsigned kUpdateIntervalSeconds = 10800;  // 3 hours

constexpr RouteMode kRouteModes[] = {RouteMode::smart, RouteMode::custom, RouteMode::off};
}  // namespace

const char* routeModeName(RouteMode mode) {
  switch (mode) {
    case RouteMode::smart: return "smart";
    case RouteMode::custom: return "custom";
    case RouteMode::off: return "off";
  }
  return "smart";
}

AppState::AppState(ApiClient& apiClient, PrefStore& store, std::unique_ptr<VpnEngine> vpnEngine, AppLifecycle* hooks)
    : api(apiClient),
      prefs(store),
      engine(vpnEngine ? std::move(vpnEngine) : VpnEngine::forPlatform()),
      lifecycle(hooks),
      serviceSite(apiClient.endpoints()) {
  restoreServers();
  restorePings();
  if (api.token()) account = api.cachedMe();

  statusSub = engine->statusStream().listen([this](const VpnStatus& s) { onEngineStatus(s); });
  routingSeen = routing();
  outsideSettings = prefs.onOutsideChange([this] { work.run(takeOutsideSettings(), "settings of another window"); });

  // Remove a tunnel or a system proxy left behind by an earlier run; the
  // engine re-reads its state (twice, as at every start). Both start
  // processes (the tunnel service's query), so not before the first frame.
  auto askFullTunnel = [](AppState* self) -> Task<void> {
    bool installed = co_await self->engine->fullTunnelInstalled();
    self->fullTunnel = installed;
    self->notify();
  };
  // The desktop holds its hooks past this state's end.
  auto startEngine = work.guard([this, askFullTunnel] {
    startLaunchCleanup();
    work.run(askFullTunnel(this), "full tunnel check");
    work.run(engine->syncStatus(), "engine state sync");
    work.run(engine->syncStatus(), "engine state sync");
  });
  if (lifecycle) lifecycle->afterFirstFrame(startEngine);
  else startEngine();

  if (lifecycle) {
    lifecycle->onResume(work.guard([this] {
      work.run(engine->syncStatus(), "engine state sync");
      work.run(checkUpdate(), "update check");
      work.run(loadAnnouncement(), "announcement");
    }));
    lifecycle->onExitRequested(work.guard([this]() -> Task<void> {
      // Whatever connect still runs is stale now, as after a tap on stop:
      // nothing it does later may switch diversion on behind the exit.
      ++attempt;
      expectDown = true;
      stopStateSync();
      connectedServer.reset();
      stage.reset();
      status = VpnStatus::disconnected;
      notify();
      engine->cancelConnect();
      co_await engine->disconnect();
    }));
  }

  // A check that fell due while the machine slept runs once after wake.
  updTimer = std::make_unique<PeriodicTimer>(kUpdateIntervalSeconds * 1000, [this] {
    work.run(checkUpdate(), "update check");
    work.run(loadAnnouncement(), "announcement");
  });
}

AppState::~AppState() {
  updTimer.reset();
  stopStateSync();
}

void AppState::restoreServers() {
  if (!servers.empty()) return;
  try {
    if (auto links = prefs.getStringList("servers_cache")) setServers(parse(*links));
  } catch (const PrefTypeError& e) {
    g_warning("%s", e.what());
  }
}

void AppState::restorePings() {
  std::optional<std::string> text;
  try {
    text = prefs.getString("pings_cache");
  } catch (const PrefTypeError& e) {
    g_warning("%s", e.what());
  }
  if (!text) return;
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return;
  for (auto& [key, value] : doc.items()) {
    if (pings.count(key)) continue;
    if (value.is_number()) pings[key] = int(value.get<double>());
    else pings[key] = std::nullopt;
  }
}

// ---- settings ----

bool AppState::isAuthorized() const { return api.token().has_value(); }

RouteMode AppState::routeMode() const {
  std::optional<std::string> stored;
  try {
    stored = prefs.getString("route_mode");
  } catch (const PrefTypeError&) {
  }
  if (stored)
    for (RouteMode m : kRouteModes)
      if (*stored == routeModeName(m)) return m;
  // Older versions kept only a "bypass Russia" switch.
  std::optional<bool> legacy;
  try {
    legacy = prefs.getBool("bypass_ru");
  } catch (const PrefTypeError&) {
  }
  return legacy.value_or(true) ? RouteMode::smart : RouteMode::off;
}

Task<void> AppState::takeOutsideSettings() {
  std::optional<std::string> token = api.token();
  co_await api.reloadToken();
  std::optional<std::string> now = api.token();
  if (token && !now) {
    // Signed out in the other window: no tunnel and no account here either.
    co_await endSession();
    forgetAccount();
  } else if (now && now != token) {
    account = api.cachedMe();
    work.run(refreshAccount(), "account refresh");
  }
  // The window that signed in stores the account's servers after its token:
  // until this one has a list of its own, it takes that one, as at a start.
  if (now) {
    restoreServers();
    restorePings();
  }
  notify();
  // The route chosen in the other window applies to this one's tunnel too.
  std::string route = routing();
  if (route == routingSeen) co_return;
  routingSeen = route;
  co_await reconnectIfActive();
}

std::string AppState::routing() const {
  std::string key = routeModeName(routeMode());
  key += whitelistMode() ? "|whitelist|" : "|ordinary|";
  for (const auto& app : directAppsForRoute()) key += app + '\n';
  return key;
}

Task<void> AppState::setRouteMode(RouteMode mode) {
  prefs.setString("route_mode", routeModeName(mode));
  routingSeen = routing();
  notify();
  co_await reconnectIfActive();
}

std::vector<std::string> AppState::directApps() const {
  try {
    return prefs.getStringList("direct_apps").value_or(std::vector<std::string>{});
  } catch (const PrefTypeError&) {
    return {};
  }
}

std::vector<std::string> AppState::directAppsForRoute() const {
  return routeMode() == RouteMode::custom ? directApps() : std::vector<std::string>{};
}

Task<void> AppState::setDirectApps(std::vector<std::string> apps) {
  prefs.setStringList("direct_apps", apps);
  routingSeen = routing();
  notify();
  if (routeMode() == RouteMode::custom) co_await reconnectIfActive();
}

bool AppState::whitelistMode() const {
  try {
    return prefs.getBool("whitelist_mode").value_or(false);
  } catch (const PrefTypeError&) {
    return false;
  }
}

Task<void> AppState::setWhitelistMode(bool on) {
  prefs.setBool("whitelist_mode", on);
  routingSeen = routing();
  notify();
  co_await reconnectIfActive();
}

bool AppState::hasWhitelistServers() const { return !ranked().empty(ServerRanking::Group::whitelist); }

std::optional<std::string> AppState::selectedServerUrl() const {
  std::optional<std::string> stored;
  try {
    stored = prefs.getString("selected_server");
  } catch (const PrefTypeError&) {
    return std::nullopt;
  }
  if (!stored) return std::nullopt;
  auto at = ranked().find(*stored);
  if (at && !servers[*at].exit) return stored;
  return std::nullopt;
}

bool AppState::tourDone() const {
  try {
    return prefs.getBool("tour_done_v2").value_or(false);
  } catch (const PrefTypeError&) {
    return false;
  }
}

void AppState::setTourDone() { prefs.setBool("tour_done_v2", true); }

Task<void> AppState::setTourDoneAfter(Task<bool> tour) {
  AliveToken alive = liveness.token();
  bool shown = co_await std::move(tour);
  if (shown && alive) setTourDone();
}

Task<void> AppState::reconnectIfActive() {
  if (status != VpnStatus::disconnected && status != VpnStatus::error) co_await startVpn();
}

}  // namespace quorvel
