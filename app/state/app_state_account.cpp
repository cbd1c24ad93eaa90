// AppState: the account, the subscription's servers on demand, the support
// badge, the corporate list, announcements, the update notice, sign-out and
// the diagnostic record for support tickets.
#include <glib.h>

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "api/endpoints.h"
#include "build_config.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

constexpr auto kUpdateCheckGap = std::chrono::seconds(900);
constexpr const char* kOffline = "Нет связи с сервером";

const char* statusName(VpnStatus s) {
  switch (s) {
    case VpnStatus::disconnected: return "disconnected";
    case VpnStatus::connecting: return "connecting";
    case VpnStatus::connected: return "connected";
    case VpnStatus::error: return "error";
  }
  return "disconnected";
}

template <class T>
std::optional<T> readPref(const std::function<std::optional<T>()>& read) {
  try {
    return read();
  } catch (const PrefTypeError&) {
    return std::nullopt;
  }
}

}  // namespace

Task<void> AppState::refreshAccount() {
  // The token goes false once the state is destroyed, and it is checked after every await, so a
  // late reply never writes into a state that is gone.
  AliveToken alive = liveness.token();
  lastError.reset();
  notify();

  std::optional<std::string> previous;
  if (account) previous = account->subscriptionUrl;
  // Reloads the servers at once with the subscription already known, without waiting for api.me();
  // a second reload below runs only if the subscription URL changes.
  if (previous) work.run(loadServers(), "server list refresh");

  std::exception_ptr failure;
  std::optional<int> apiStatus;
  std::string detail;
  try {
    Account fresh = co_await api.me();
    if (!alive) co_return;
    account = std::move(fresh);
  } catch (const ApiException& e) {
    failure = std::current_exception();
    apiStatus = e.statusCode();
    detail = e.detail();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    // A 401 ends the session: the API side is logged out and the account dropped, while any other
    // failure keeps the last account.
    if (apiStatus && *apiStatus == 401) {
      co_await api.logout();
      if (!alive) co_return;
      account.reset();
    }
    // The last known account stays, so the home page keeps its data offline.
    lastError = apiStatus ? detail : std::string(kOffline);
  }
  notify();

  std::optional<std::string> current;
  if (account) current = account->subscriptionUrl;
  // Example: signed out before (nullopt) and signed in now (a URL) gives a reload; the same URL on
  // both sides gives none.
  if (current != previous) work.run(loadServers(), "server list refresh");

  // Each of these four methods catches std::exception itself or returns early, so one failing does
  // not stop the others.
  work.run(refreshSupport(), "support badge");
  work.run(loadAnnouncement(), "announcement");
  work.run(loadCorpWards(), "corporate list");
  work.run(checkUpdate(), "update check");
}

Task<bool> AppState::refreshSubscription() {
  AliveToken alive = liveness.token();
  // Only an active account fetches its links directly; otherwise the account is refreshed and the
  // result says whether it became active.
  if (account && account->isActive()) {
    // forgetAccount bumps session, so comparing it after the fetch drops a list fetched for an
    // account that has since been forgotten.
    const unsigned s = session;
    try {
      auto links = co_await api.fetchConfigs(account->subscriptionUrl);
      if (!alive || s != session) co_return false;
      auto parsed = parse(links);
      // An empty parse keeps the current list and cache and reports false.
      if (parsed.empty()) co_return false;
      setServers(std::move(parsed));
      prefs.setStringList("servers_cache", links);
      realChecks.clear();
      notify();
      work.run(measurePings(), "ping measurement");
      co_return true;
    } catch (const std::exception&) {
      co_return false;
    }
  }
  // refreshAccount may itself start loadServers when the subscription URL has changed.
  co_await refreshAccount();
  if (!alive) co_return false;
  co_return account && account->isActive();
}

Task<void> AppState::refreshSupport() {
  AliveToken alive = liveness.token();
  if (!api.token()) co_return;
  try {
    SupportSummary summary = co_await api.supportSummary();
    if (!alive) co_return;
    // Only a changed count notifies, so a steady badge causes no redraw.
    if (summary.unread != supportUnread) {
      supportUnread = int(summary.unread);
      notify();
    }
    // No push messages reach the desktop; the topic is kept so that sign-out
    // can drop it.
    auto stored = readPref<std::string>([&] { return prefs.getString("push_user_topic"); });
    // A stored value that is missing or of another type counts as different, so it is overwritten
    // with a non-empty topic.
    if (!summary.topic.empty() && stored != summary.topic) prefs.setString("push_user_topic", summary.topic);
  } catch (const std::exception&) {
  }
}

Task<void> AppState::checkUpdate() {
  AliveToken alive = liveness.token();
  const auto now = Clock::now();
  // The time is recorded before the request, so a failed check also waits out the full 900-second
  // gap.
  if (updateCheckedAt && now - *updateCheckedAt < kUpdateCheckGap) co_return;
  updateCheckedAt = now;
  try {
    auto found = co_await api.checkUpdate(build::kBuildNumber);
    if (!alive) co_return;
    updateFound = found;
    if (found) notify();
  } catch (const std::exception&) {
  }
}

Task<void> AppState::loadAnnouncement() {
  try {
    auto found = co_await api.currentAnnouncement();
    announcementFound = std::move(found);
    notify();
  } catch (const std::exception&) {
  }
}

std::optional<Announcement> AppState::announcement() const {
  // Dismissal is applied on read: the announcement stays stored and is hidden only while its id
  // equals the dismissed id, so a new id shows again.
  if (!announcementFound) return std::nullopt;
  auto dismissed = readPref<long long>([&] { return prefs.getInt("dismissed_announcement"); });
  if (dismissed && *dismissed == announcementFound->id) return std::nullopt;
  return announcementFound;
}

void AppState::dismissAnnouncement() {
  // Only an announcement that is visible now is recorded as dismissed; listeners are notified
  // either way.
  if (auto current = announcement()) prefs.setInt("dismissed_announcement", current->id);
  notify();
}

std::optional<AppUpdate> AppState::update() const {
  if (!updateFound) return std::nullopt;
  auto dismissed = readPref<long long>([&] { return prefs.getInt("dismissed_update_build"); });
  if (dismissed && *dismissed == updateFound->build) return std::nullopt;
  return updateFound;
}

void AppState::dismissUpdate() {
  // Records the build number, so a later build with another number is shown again.
  if (auto current = update()) prefs.setInt("dismissed_update_build", current->build);
  notify();
}

Task<void> AppState::loadCorpWards() {
  AliveToken alive = liveness.token();
  if (!api.token()) co_return;
  std::vector<CorpWard> list;
  try {
    // A failure here leaves the earlier list and seat count untouched.
    list = co_await api.corpWards();
  } catch (const std::exception&) {
    co_return;
  }
  if (!alive) co_return;
  long long seats = 0;
  try {
    // A failed seat request counts as zero seats, while the list fetched above is still applied.
    seats = (co_await api.corpInfo()).seats;
  } catch (const std::exception&) {
    seats = 0;
  }
  if (!alive) co_return;
  corpWards = std::move(list);
  corpSeats = int(seats);
  notify();
}

// Example: 0 seats with one ward gives true, as do 3 seats with no wards.
bool AppState::isCorpAdmin() const { return corpSeats >= 1 || !corpWards.empty(); }

Task<void> AppState::logout() {
  AliveToken alive = liveness.token();
  if (readPref<std::string>([&] { return prefs.getString("push_user_topic"); })) prefs.remove("push_user_topic");
  // The tunnel comes down before the API logout, and the local account is forgotten last.
  co_await endSession();
  if (!alive) co_return;
  co_await api.logout();
  if (!alive) co_return;
  forgetAccount();
  notify();
}

Task<void> AppState::endSession() {
  // expectDown marks the coming disconnected status as expected rather than a drop.
  supportUnread = 0;
  expectDown = true;
  stopStateSync();
  // A connect still on its way would bring the tunnel back after sign-out:
  // make it stale, so it takes its own tunnel down again.
  ++attempt;
  // Only a connecting status is reset here; a connected one is left as it is while the engine
  // disconnects.
  if (status == VpnStatus::connecting) {
    status = VpnStatus::disconnected;
    connectedServer.reset();
    stage.reset();
  }
  try {
    co_await engine->disconnect();
  } catch (const std::exception&) {
    // Signing out must not hinge on the tunnel's teardown.
    g_warning("disconnect at sign-out failed");
  }
}

void AppState::forgetAccount() {
  // loadServers and refreshSubscription compare session after their fetch, so their results are
  // discarded.
  ++session;
  account.reset();
  corpWards.clear();
  corpSeats = 0;
  // The share links carry the account's own user keys: whoever signs in next
  // on this computer must neither see nor use them.
  forgetServers();
}

void AppState::forgetServers() {
  servers.clear();
  pings.clear();
  loads.clear();
  realChecks.clear();
  connectedServer.reset();
  pingsAt.reset();
  loadsAt.reset();
  // The stored copies go too, so the next start cannot restore them.
  for (const char* key : {"servers_cache", "pings_cache", "selected_server"}) prefs.remove(key);
}

std::string AppState::supportDiagnostics() const {
  nlohmann::ordered_json doc;
  doc["app"] = std::string(build::kVersionName) + " (" + std::to_string(build::kBuildNumber) + ")";
  doc["platform"] = "linux";
  doc["os"] = ApiClient::osVersion();
  doc["vpn"] = statusName(status);
  // When connected, the server actually in use; otherwise the one activeServer would choose now.
  std::optional<VpnServer> server = status == VpnStatus::connected ? connectedServer : std::nullopt;
  if (!server) server = activeServer();
  if (server) doc["server"] = server->name;
  doc["auto_server"] = autoServer();
  doc["route_mode"] = routeModeName(routeMode());
  doc["whitelist_mode"] = whitelistMode();
  if (lastError) doc["last_error"] = *lastError;
  doc["api_domain"] = api.endpoints().domain();
  // ordered_json keeps insertion order, so the keys come out in the order they are set above.
  return doc.dump();
}

}  // namespace quorvel
