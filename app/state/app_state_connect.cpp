// AppState: connecting and disconnecting, the choice of server, and keeping
// the status the user sees honest while the tunnel runs.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <iostream>
#include <map>
#include <type_traits>

#include "api/client.h"
#include "runtime/async.h"
#include "runtime/loop.h"
#include "runtime/serial_gate.h"
#include "runtime/pref_store.h"
#include "runtime/text.h"
#include "state/app_state.h"
#include "vpn/local_conflict.h"

namespace quorvel {

namespace {

// The state went away while work was waiting; the work ends without a trace.
class StateGone : public Failure {
 public:
  StateGone() : Failure("the application state is gone") {}
};

const char* const kPermissionRefused = ruleOf(FailureKind::permissionRefused).sentence;
const char* const kNoConnection = ruleOf(FailureKind::socket).sentence;
const char* const kSessionExpired = ruleOf(FailureKind::sessionExpired).sentence;
const char* const kCheckFailed = ruleOf(FailureKind::accountCheckFailed).sentence;
const char* const kNotActive = ruleOf(FailureKind::subscriptionInactive).sentence;
const char* const kNoConfig = ruleOf(FailureKind::noConfiguration).sentence;
const char* const kNoServers = ruleOf(FailureKind::noServers).sentence;
const char* const kConnectFailed = ruleOf(FailureKind::connectFailed).sentence;

// How long after a connect's outcome the server list is refreshed.
constexpr unsigned kRefreshAfterAttemptMs = 500;

long long msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// ---- the serial queue ----

template <class T>
Task<T> AppState::serial(Task<T> operation) {
  AliveToken alive = liveness.token();
  ++busy;
  auto previous = std::exchange(chain, std::make_shared<SerialGate>());
  auto mine = chain;
  // Runs however this ends: success, failure, or the state going away.
  struct Done {
    AppState* self;
    AliveToken alive;
    std::shared_ptr<SerialGate> gate;
    ~Done() {
      gate->release();
      if (!alive) return;
      --self->busy;
      if (self->chain == gate) self->chain.reset();
    }
  } done{this, alive, mine};
  if (previous) co_await previous->wait();
  if (!alive) throw StateGone();
  if constexpr (std::is_void_v<T>) {
    co_await std::move(operation);
  } else {
    co_return co_await std::move(operation);
  }
}

// ---- what an earlier run left behind ----

void AppState::startLaunchCleanup() {
  if (launchCleaned) return;
  launchCleaned = std::make_shared<SerialGate>();
  work.run(cleanUpAtLaunch(), "launch clean-up");
}

Task<void> AppState::cleanUpAtLaunch() {
  // Opens however the clean-up ends; a failure is logged, and a connect
  // goes ahead all the same.
  struct Open {
    std::shared_ptr<SerialGate> gate;
    ~Open() { gate->release(); }
  } open{launchCleaned};
  co_await engine->cleanupAtLaunch();
}

Task<void> AppState::quietDisconnect() {
  // The disconnect runs on past the limit: cutting it short could leave the
  // proxy half switched.
  try {
    co_await withTimeout(timings.quietDisconnectMs, engine->disconnect(), OnTimeout::runOn);
  } catch (const std::exception&) {
  }
}

Task<void> AppState::quietDisconnectIfCurrent(int a, bool whileExpectedDown) {
  if (isStale(a) || (whileExpectedDown && !expectDown)) co_return;
  co_await quietDisconnect();
}

// ---- operations ----

Task<void> AppState::toggleVpn() {
  if (status == VpnStatus::connected || status == VpnStatus::connecting) {
    co_await stopVpn();
  } else {
    work.run(startVpn(), "connect");
  }
}

Task<void> AppState::startVpn() {
  AliveToken alive = liveness.token();
  const int a = beginConnect();
  std::exception_ptr failure = co_await connectSteps(a, std::nullopt);
  // A newer tap owns the visible state; this attempt's failure stays silent.
  if (!alive || !failure || isStale(a)) co_return;
  co_await failConnect(userText(failure));
}

int AppState::beginConnect() {
  const int a = ++attempt;
  endNetworkWait();
  expectDown = false;
  lastError.reset();
  stopStateSync();
  connectedServer.reset();
  stage.reset();
  status = VpnStatus::connecting;
  notify();
  return a;
}

Task<std::exception_ptr> AppState::connectSteps(int a, std::optional<VpnServer> via) {
  AliveToken alive = liveness.token();
  try {
    // A tap before the first frame comes before the clean-up: run it now,
    // and connect once it is done.
    startLaunchCleanup();
    if (auto cleaned = launchCleaned; !cleaned->isOpen()) {
      co_await cleaned->wait();
      if (!alive || isStale(a)) co_return nullptr;
    }
    if (engine->status() == VpnStatus::connected) {
      // A tunnel from before is still up; take it down first.
      co_await serial(quietDisconnect());
      if (!alive || isStale(a)) co_return nullptr;
    }
    co_await prepare(a);
    if (!alive || isStale(a)) co_return nullptr;
    auto server = co_await connectOnce(a, std::move(via));
    if (!alive || isStale(a) || !server) co_return nullptr;
    connectedServer = std::move(server);
    stage.reset();
    status = VpnStatus::connected;
    notify();
    startStateSync();
    log("защищено: туннель поднят");
    refreshServersLater();
    co_return nullptr;
  } catch (...) {
    co_return std::current_exception();
  }
}

Task<void> AppState::failConnect(std::string text) {
  lastError = std::move(text);
  status = VpnStatus::disconnected;
  connectedServer.reset();
  stage.reset();
  expectDown = true;
  notify();
  refreshServersLater();
  try {
    co_await serial(quietDisconnect());
  } catch (const StateGone&) {
  }
}

Task<void> AppState::prepare(int a) {
  AliveToken alive = liveness.token();
  bool granted = false;
  try {
    granted = co_await withTimeout(timings.permissionMs, engine->requestPermission());
  } catch (const std::exception&) {
    granted = false;  // not answered in time counts as refused
  }
  if (!alive) throw StateGone();
  if (isStale(a)) co_return;
  if (!granted) throw Exception(kPermissionRefused);

  std::optional<Account> acc = account ? account : api.cachedMe();
  if (!acc || !acc->isActive()) {
    std::exception_ptr failure;
    std::optional<int> apiStatus;
    try {
      Account fresh = co_await withTimeout(timings.meCheckMs, api.me());
      if (!alive) throw StateGone();
      account = fresh;
      acc = fresh;
      if (isStale(a)) co_return;
    } catch (const StateGone&) {
      throw;
    } catch (const ApiException& e) {
      failure = std::current_exception();
      apiStatus = e.statusCode();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) throw StateGone();
    if (failure) {
      if (!apiStatus) throw Exception(kNoConnection);
      if (*apiStatus != 401) throw Exception(kCheckFailed);
      co_await api.logout();
      if (!alive) throw StateGone();
      account.reset();
      throw Exception(kSessionExpired);
    }
    if (!acc->isActive()) throw Exception(kNotActive);
  }

  restoreServers();
  if (!servers.empty()) {
    // The list is refreshed once this attempt has its outcome: the tap
    // needs none of it, and a large list costs a parse and a disk write.
    refreshAfterAttempt = true;
    co_return;
  }
  auto links = co_await api.fetchConfigs(acc->subscriptionUrl);
  if (!alive) throw StateGone();
  if (isStale(a)) co_return;
  setServers(parse(links));
  if (servers.empty()) throw Exception(kNoConfig);
  prefs.setStringList("servers_cache", links);
  notify();
}

Task<std::optional<VpnServer>> AppState::connectOnce(int a, std::optional<VpnServer> via) {
  AliveToken alive = liveness.token();
  auto list = via ? std::vector<VpnServer>{*via} : candidates();
  if (list.empty()) throw Exception(kNoServers);
  // One server per attempt: the user's next tap starts a new attempt.
  VpnServer first = list.front();
  bool ok = co_await serial(tryServer(a, first));
  if (!alive) throw StateGone();
  if (isStale(a)) co_return std::nullopt;
  if (ok) co_return first;
  co_await serial(quietDisconnectIfCurrent(a, false));
  throw Exception(kConnectFailed);
}

Task<bool> AppState::tryServer(int a, VpnServer server) {
  AliveToken alive = liveness.token();
  if (isStale(a)) co_return false;
  const std::string name = server.displayName();
  stage = "Поднимаем туннель: " + name;
  notify();
  log("подключаюсь к " + name + " (попытка " + std::to_string(a) + ")");

  int before = co_await engine->tunId();
  if (!alive) throw StateGone();

  std::exception_ptr failure;
  bool timedOut = false;
  try {
    // On expiry the engine's own connect runs on to its end; the queue moves
    // on to the disconnect that follows.
    co_await withTimeout(timings.tryServerMs, engine->connect(server.url, bypassRu(), directAppsForRoute()),
                         OnTimeout::runOn);
  } catch (const TimeoutError&) {
    timedOut = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) throw StateGone();
  if (timedOut) {
    // The engine's connect runs on; once it is stale it can no longer switch
    // diversion on after the disconnect that follows.
    engine->cancelConnect();
    co_return false;
  }
  if (failure) {
    // Not this server's fault, and no new tap mends it: the attempt ends
    // with the engine's own sentence.
    try {
      std::rethrow_exception(failure);
    } catch (const LocalConflict&) {
      throw;
    } catch (...) {
    }
    if (!isStale(a)) lastError = userText(failure);
    co_return false;
  }
  if (isStale(a)) {
    co_await quietDisconnect();
    co_return false;
  }
  co_return co_await waitTunUp(a, before);
}

Task<bool> AppState::waitTunUp(int a, int before) {
  AliveToken alive = liveness.token();
  const auto start = std::chrono::steady_clock::now();
  const unsigned limit = timings.tunUpMs;
  while (msSince(start) < limit) {
    if (isStale(a)) co_return false;
    int id = co_await engine->tunId();
    if (!alive) throw StateGone();
    // No interface id on this platform: the connect's own success counts.
    if (id == -1) co_return true;
    if (id != 0 && id != before) {
      log("туннель поднят за " + std::to_string(msSince(start)) + " мс");
      co_return true;
    }
    co_await sleep(timings.tunPollMs);
    if (!alive) throw StateGone();
  }
  log("туннель не поднялся за " + std::to_string(msSince(start)) + " мс");
  co_return false;
}

Task<void> AppState::stopVpn() {
  AliveToken alive = liveness.token();
  ++attempt;
  endNetworkWait();
  expectDown = true;
  stopStateSync();
  lastError.reset();
  connectedServer.reset();
  stage.reset();
  status = VpnStatus::disconnected;
  notify();
  const int a = attempt;
  try {
    co_await serial(quietDisconnect());
  } catch (const StateGone&) {
    co_return;
  }
  work.run(ensureTunnelGone(a), "tunnel teardown check");
}

Task<void> AppState::ensureTunnelGone(int a) {
  for (int n = 1; n <= 4; ++n) {
    co_await sleep(timings.ensureGoneMs);
    if (isStale(a) || !expectDown) co_return;
    try {
      co_await withTimeout(timings.syncLimitMs, engine->syncStatus());
    } catch (const TimeoutError&) {
    }
    if (isStale(a) || !expectDown || engine->status() != VpnStatus::connected) co_return;
    log("туннель не погас (попытка " + std::to_string(n) + ") — гашу ещё раз");
    try {
      co_await serial(quietDisconnectIfCurrent(a, true));
    } catch (const StateGone&) {
      co_return;
    }
  }
  log("туннель не гаснет — остаётся висеть");
}

Task<void> AppState::selectServer(std::optional<std::string> link) {
  if (link) prefs.setString("selected_server", *link);
  else prefs.remove("selected_server");
  notify();
  if (status == VpnStatus::connected && (!connectedServer || !link || connectedServer->url != *link))
    co_await reconnectIfActive();
}

// ---- state sync and engine events ----

void AppState::startStateSync() {
  stopStateSync();
  syncTimer = g_timeout_add(
      timings.syncIntervalMs,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<AppState*>(data);
        // A queued engine operation already knows the state best.
        if (self->busy == 0) self->work.run(self->engine->syncStatus(), "engine state sync");
        return G_SOURCE_CONTINUE;
      },
      this);
}

void AppState::stopStateSync() {
  if (syncTimer) g_source_remove(syncTimer);
  syncTimer = 0;
}

void AppState::onEngineStatus(VpnStatus s) {
  if (s == VpnStatus::error && engine->lastError()) lastError = *engine->lastError();
  // Statuses produced by a queued connect or disconnect are part of that
  // operation, not news about the tunnel.
  if (busy == 0) {
    if ((s == VpnStatus::disconnected || s == VpnStatus::error) && status == VpnStatus::connected) {
      if (expectDown) {
        stopStateSync();
        connectedServer.reset();
        status = VpnStatus::disconnected;
      } else {
        work.run(checkReallyDropped(), "drop check");
      }
    } else if (s == VpnStatus::connected && status == VpnStatus::disconnected && expectDown && attempt == 0) {
      // A tunnel left up by the previous run: show it as it is.
      expectDown = false;
      status = VpnStatus::connected;
      startStateSync();
    }
  }
  notify();
}

Task<void> AppState::checkReallyDropped() {
  if (checkingDrop) co_return;
  checkingDrop = true;
  try {
    co_await sleep(timings.dropCheckMs);
    if (expectDown || status != VpnStatus::connected) {
      checkingDrop = false;
      co_return;
    }
    try {
      co_await withTimeout(timings.syncLimitMs, engine->syncStatus());
    } catch (const TimeoutError&) {
      // A re-read that hangs tells nothing; the engine's own status decides.
    }
    // A running recovery sees the tunnel gone by itself and reconnects.
    if (expectDown || engine->status() == VpnStatus::connected || recovering) {
      checkingDrop = false;
      co_return;
    }
    checkingDrop = false;
    // One automatic reconnect per drop; a tunnel that falls again soon
    // after stays down rather than loop.
    const auto now = std::chrono::steady_clock::now();
    if (!lastAutoReconnect || now - *lastAutoReconnect >= std::chrono::milliseconds(timings.redropWindowMs)) {
      lastAutoReconnect = now;
      log("туннель пропал — переподключаюсь");
      co_await keepTunnel(Trigger::dropped);
      co_return;
    }
    log("туннель пропал снова меньше чем за минуту — не переподключаюсь");
    log("туннель пропал — показываю «Не подключено»");
    stopStateSync();
    connectedServer.reset();
    stage.reset();
    status = VpnStatus::disconnected;
    expectDown = true;
    notify();
    droppedListeners.call();
  } catch (...) {
    checkingDrop = false;
    throw;
  }
}

void AppState::refreshServersLater() {
  if (!std::exchange(refreshAfterAttempt, false)) return;
  // After the frame that shows the outcome.
  work.run(
      [](AppState* self) -> Task<void> {
        co_await sleep(kRefreshAfterAttemptMs);
        co_await self->loadServers();
      }(this),
      "server list refresh");
}

Task<void> AppState::loadServers() {
  if (!account || !account->isActive()) co_return;
  const unsigned s = session;
  try {
    auto links = co_await api.fetchConfigs(account->subscriptionUrl);
    if (s != session) co_return;
    auto parsed = parse(links);
    if (parsed.empty()) co_return;
    // The same list again: nothing to store, announce or measure.
    if (std::equal(parsed.begin(), parsed.end(), servers.begin(), servers.end(),
                   [](const VpnServer& a, const VpnServer& b) { return a.url == b.url; }))
      co_return;
    setServers(std::move(parsed));
    prefs.setStringList("servers_cache", links);
    notify();
    work.run(measurePings(), "ping measurement");
  } catch (const std::exception&) {
    // Background refresh: the previous list stays.
  }
}

// Server labels and the core's words arrive from outside: without control
// characters they can neither move the terminal nor start a fake "VPN: " line.
void AppState::log(const std::string& text) const { std::cout << "VPN: " << withoutControls(text) << std::endl; }

// ---- servers and the choice among them ----

std::vector<VpnServer> AppState::parse(const std::vector<std::string>& links) {
  std::vector<VpnServer> result;
  for (auto& link : links)
    if (auto server = VpnServer::tryParse(link)) result.push_back(std::move(*server));
  return result;
}

std::vector<VpnServer> AppState::mainServers() const {
  std::vector<VpnServer> result;
  for (auto& s : servers)
    if (!s.exit && s.protocol == ServerProtocol::reality) result.push_back(s);
  return result;
}

std::vector<VpnServer> AppState::whitelistServers() const {
  std::vector<VpnServer> result;
  for (auto& s : servers)
    if (s.exit) result.push_back(s);
  return result;
}

std::vector<VpnServer> AppState::extraServers() const {
  std::vector<VpnServer> result;
  for (auto& s : servers)
    if (!s.exit && s.protocol != ServerProtocol::reality) result.push_back(s);
  return result;
}

bool AppState::autoServer() const { return whitelistMode() || !selectedServerUrl(); }

std::optional<VpnServer> AppState::activeServer() const {
  if (status == VpnStatus::connected && connectedServer) return connectedServer;
  // The first candidate, without building the list: the chosen server, or
  // the best of its group.
  const ServerRanking& r = ranked();
  using Group = ServerRanking::Group;
  auto loadOf = [this](std::size_t i) { return loadOfServer(i); };
  std::optional<std::size_t> at;
  if (whitelistMode()) {
    at = r.best(r.empty(Group::whitelist) ? Group::main : Group::whitelist, loadOf);
  } else if (auto selected = selectedServerUrl()) {
    at = r.find(*selected);
  } else {
    at = r.best(r.empty(Group::main) ? Group::all : Group::main, loadOf);
  }
  if (!at) return std::nullopt;
  return servers[*at];
}

void AppState::setServers(std::vector<VpnServer> list) {
  servers = std::move(list);
  ranking.reset(servers, pings);
  rankedFrom = RankedFrom{servers.data(), servers.size(), pings.size(), true};
  ++serversGen;
}

void AppState::setPing(const std::string& url, std::optional<int> ms) {
  ranked();  // first catch up with changes made behind the state's back
  pings[url] = ms;
  ranking.setPing(url, ms);
  rankedFrom.pings = pings.size();
}

const ServerRanking& AppState::ranked() const {
  if (!rankedFrom.made || rankedFrom.data != servers.data() || rankedFrom.servers != servers.size() ||
      rankedFrom.pings != pings.size()) {
    if (rankedFrom.data != servers.data() || rankedFrom.servers != servers.size()) ++serversGen;
    ranking.reset(servers, pings);
    rankedFrom = RankedFrom{servers.data(), servers.size(), pings.size(), true};
  }
  return ranking;
}

double AppState::loadOfServer(std::size_t position) const {
  auto it = loads.find(servers[position].host);
  return it == loads.end() ? 0.5 : it->second;
}

std::vector<VpnServer> AppState::candidates() const {
  if (servers.empty()) return {};
  const ServerRanking& r = ranked();
  using Group = ServerRanking::Group;
  auto loadOf = [this](std::size_t i) { return loadOfServer(i); };
  auto listOf = [this](const std::vector<std::size_t>& order) {
    std::vector<VpnServer> out;
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(servers[i]);
    return out;
  };
  if (whitelistMode()) return listOf(r.order(r.empty(Group::whitelist) ? Group::main : Group::whitelist, loadOf));
  const Group pool = r.empty(Group::main) ? Group::all : Group::main;

  // The xhttp variants of a place follow it: same place, another transport.
  std::multimap<std::string, std::size_t> xhttpByPlace;
  for (std::size_t i = 0; i < servers.size(); ++i)
    if (!servers[i].exit && servers[i].protocol == ServerProtocol::xhttp) xhttpByPlace.emplace(servers[i].placeKey(), i);
  auto appendXhttpOf = [&](std::vector<std::size_t>& result, std::size_t server, std::optional<std::size_t> skip) {
    auto [from, to] = xhttpByPlace.equal_range(servers[server].placeKey());
    for (auto it = from; it != to; ++it)
      if (!(skip && servers[it->second].url == servers[*skip].url)) result.push_back(it->second);
  };

  auto ranked = r.order(pool, loadOf);
  auto selected = selectedServerUrl();
  if (!selected) {
    std::vector<std::size_t> result = ranked;
    if (!xhttpByPlace.empty())
      for (std::size_t i : ranked) appendXhttpOf(result, i, std::nullopt);
    return listOf(result);
  }
  const std::size_t chosen = *r.find(*selected);
  std::vector<std::size_t> result{chosen};
  appendXhttpOf(result, chosen, chosen);
  for (std::size_t i : ranked)
    if (servers[i].url != servers[chosen].url) result.push_back(i);
  return listOf(result);
}

std::vector<VpnServer> AppState::rank(const std::vector<VpnServer>& list) const {
  std::vector<std::pair<VpnServer, int>> measured;
  std::vector<VpnServer> unmeasured;
  for (auto& s : list) {
    auto it = pings.find(s.url);
    if (it != pings.end() && it->second) measured.emplace_back(s, *it->second);
    else unmeasured.push_back(s);
  }
  if (measured.empty()) return list;
  std::stable_sort(measured.begin(), measured.end(), [](auto& x, auto& y) { return x.second < y.second; });

  auto loadOf = [this](const VpnServer& s) {
    auto it = loads.find(s.host);
    return it == loads.end() ? 0.5 : it->second;
  };
  // Within a band of similar pings, a clearly less loaded server wins.
  const double p = measured.front().second;
  const double band = std::max(p * 1.5, p + 40);
  std::size_t chosen = 0;
  double l = loadOf(measured.front().first);
  for (std::size_t i = 1; i < measured.size(); ++i) {
    if (measured[i].second > band) break;
    double f = loadOf(measured[i].first);
    if (f < l - 0.05) {
      chosen = i;
      l = f;
    }
  }
  std::vector<VpnServer> result;
  result.reserve(list.size());
  result.push_back(measured[chosen].first);
  for (std::size_t i = 0; i < measured.size(); ++i)
    if (i != chosen) result.push_back(measured[i].first);
  result.insert(result.end(), unmeasured.begin(), unmeasured.end());
  return result;
}

}  // namespace quorvel
