#pragma once
// The one change-announcing state of the running client: account, servers,
// pings and loads, the connection status shown to the user, notices and the
// user's stored settings. It owns the tunnel engine for the whole run.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/records.h"
#include "runtime/change_notifier.h"
#include "runtime/listeners.h"
#include "runtime/liveness.h"
#include "runtime/owned_work.h"
#include "runtime/one_shot.h"
#include "runtime/task.h"
#include "state/server_ranking.h"
#include "state/service_site.h"
#include "vpn/server_info.h"
#include "vpn/vpn_engine.h"

namespace quorvel {

class Join;
class PeriodicTimer;
class PrefStore;
class SerialGate;
class SystemEvents;

enum class RouteMode { smart, custom, off };
const char* routeModeName(RouteMode mode);

// The desktop's application lifecycle as AppState sees it: resume and an
// exit request that may be held until asynchronous work ends.
class AppLifecycle {
 public:
  virtual ~AppLifecycle() = default;
  virtual void onResume(std::function<void()> handler) = 0;
  // The handler's task must finish before the application exits.
  virtual void onExitRequested(std::function<Task<void>()> handler) = 0;
  // Work no page needs for its first frame (processes to start, files to
  // scan): the desktop runs it once the window has drawn, others at once.
  virtual void afterFirstFrame(std::function<void()> work) { work(); }
};

class AppState : public ChangeNotifier {
 public:
  using Clock = std::chrono::system_clock;

  // `engine` defaults to the platform's engine; `lifecycle` may be null (no
  // desktop hooks, as in tools and tests).
  AppState(ApiClient& api, PrefStore& prefs, std::unique_ptr<VpnEngine> engine = nullptr,
           AppLifecycle* lifecycle = nullptr);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  ApiClient& api;
  PrefStore& prefs;
  std::unique_ptr<VpnEngine> engine;

  // ---- what pages read (the state changes them through its operations;
  // servers and pings through setServers and setPing, which keep the ranking) ----
  std::optional<Account> account;
  VpnStatus status = VpnStatus::disconnected;
  std::optional<std::string> lastError;
  std::vector<VpnServer> servers;
  std::map<std::string, std::optional<int>> pings;  // share link → ms
  std::map<std::string, double> loads;              // host → 0..1
  bool measuring = false;
  std::optional<VpnServer> connectedServer;
  std::optional<Clock::time_point> pingsAt;
  struct RealCheck {
    Clock::time_point at;
    bool ok = false;
  };
  std::map<std::string, RealCheck> realChecks;
  std::optional<Clock::time_point> loadsAt;
  int supportUnread = 0;
  std::optional<std::string> stage;
  std::vector<CorpWard> corpWards;
  int corpSeats = 0;
  // The full tunnel is installed, so the "custom" route mode can keep
  // programs out of the VPN; unknown until the engine has been asked.
  std::optional<bool> fullTunnel;

  // Where the service lives, as pages show and link it.
  const ServiceSite& service() const { return serviceSite; }

  // ---- settings ----
  bool isAuthorized() const;
  RouteMode routeMode() const;
  Task<void> setRouteMode(RouteMode mode);
  bool bypassRu() const { return routeMode() == RouteMode::smart; }
  std::vector<std::string> directApps() const;
  Task<void> setDirectApps(std::vector<std::string> apps);
  bool whitelistMode() const;
  Task<void> setWhitelistMode(bool on);
  bool hasWhitelistServers() const;
  std::optional<std::string> selectedServerUrl() const;
  bool tourDone() const;
  void setTourDone();
  // Records the tour as seen once `tour` ends having been shown. The state
  // keeps the record, as the page that showed the tour may have gone by then.
  Task<void> setTourDoneAfter(Task<bool> tour);

  // ---- the desktop ----
  // Start at login: the autostart entry as its file says now.
  bool startsAtLogin() const;
  // Writes or removes the entry and announces; a failure throws the
  // sentence a person reads.
  void setStartsAtLogin(bool on);
  bool connectAtStart() const;
  void setConnectAtStart(bool on);
  bool notificationsOn() const;
  void setNotificationsOn(bool on);

  // ---- connecting ----
  Task<void> toggleVpn();
  Task<void> startVpn();
  Task<void> stopVpn();
  Task<void> selectServer(std::optional<std::string> link);
  std::vector<VpnServer> mainServers() const;
  std::vector<VpnServer> whitelistServers() const;
  std::vector<VpnServer> extraServers() const;
  bool autoServer() const;
  std::optional<VpnServer> activeServer() const;
  // Replace the list, or one server's ping, keeping the ranking current.
  void setServers(std::vector<VpnServer> list);
  void setPing(const std::string& url, std::optional<int> ms);
  // Changes whenever the server list is replaced: a page keeps what it made
  // from the list while this stays the same.
  std::uint64_t serversGeneration() const {
    ranked();
    return serversGen;
  }

  // ---- keeping the tunnel through sleep, network changes and drops ----
  // Hears the machine's sleep and wake and the network's changes from now
  // on (the running client; tools and most tests do without).
  void watchSystem();
  // Called when the connection ended without the person asking and
  // nothing brought it back: the status now shows it down.
  [[nodiscard]] Subscription onDroppedByItself(std::function<void()> fn) { return droppedListeners.add(std::move(fn)); }

  // ---- pings and loads ----
  // force: measure even when the last measurement is less than 2 minutes
  // old; quiet: announce only entries that changed.
  Task<void> measurePings(bool force = true, bool quiet = false);
  // Measures these servers again (the picker's rows in view), announcing
  // only results that changed; nothing while a full measurement runs.
  Task<void> measureSome(std::vector<VpnServer> list);
  bool canMeasurePings() const;
  bool realFailed(const std::string& url) const;
  bool realFailed(const VpnServer& server) const { return realFailed(server.url); }

  // ---- account and notices ----
  Task<void> refreshAccount();
  // True when a fresh server list was loaded (without an active account: when
  // the account is active after a refresh).
  Task<bool> refreshSubscription();
  Task<void> refreshSupport();
  std::optional<Announcement> announcement() const;
  void dismissAnnouncement();
  std::optional<AppUpdate> update() const;
  void dismissUpdate();
  bool isCorpAdmin() const;
  // Refreshes `corpWards` and `corpSeats` (the employee screen asks after a
  // change); failures keep the previous values.
  Task<void> loadCorpWards();
  Task<void> logout();
  // The diagnostic record attached to new support tickets: a JSON object
  // text whose keys keep their documented order.
  std::string supportDiagnostics() const;

 private:
  friend struct AppStateTestAccess;

  // Time limits of connecting, in milliseconds. Tests shorten some of them;
  // the running client keeps these values.
  struct Timings {
    unsigned permissionMs = 120000;
    unsigned meCheckMs = 8000;
    unsigned quietDisconnectMs = 6000;
    unsigned tryServerMs = 25000;
    unsigned tunUpMs = 15000;
    unsigned tunPollMs = 100;
    unsigned dropCheckMs = 1200;
    unsigned ensureGoneMs = 1200;
    unsigned syncLimitMs = 3000;
    unsigned syncIntervalMs = 3000;
    // How long a tunnel that lost its network waits for it to come back.
    unsigned networkWaitMs = 30000;
    // A second drop this soon after an automatic reconnect stays a drop.
    unsigned redropWindowMs = 60000;
  };
  // What made the tunnel worth a look.
  enum class Trigger { wake, networkBack, networkChanged, networkLost, dropped };

  // Settings helpers.
  std::vector<std::string> directAppsForRoute() const;
  Task<void> reconnectIfActive();
  // Another instance of the program wrote the settings file: sign-in and
  // sign-out there happen here too, and a changed route follows.
  Task<void> takeOutsideSettings();
  // Sign-out's own part: the tunnel down, nothing of the account kept.
  Task<void> endSession();
  void forgetAccount();
  // What a connection's routing depends on, as last seen.
  std::string routing() const;

  // Connecting.
  std::vector<VpnServer> candidates() const;
  std::vector<VpnServer> rank(const std::vector<VpnServer>& list) const;
  // The ranking of `servers`, made again when the list or the set of pings
  // was changed behind the state's back (a replaced list, new entries).
  const ServerRanking& ranked() const;
  double loadOfServer(std::size_t position) const;
  static std::vector<VpnServer> parse(const std::vector<std::string>& links);
  template <class T>
  Task<T> serial(Task<T> operation);
  Task<void> quietDisconnect();
  // The quiet disconnect, only while attempt `a` is the newest (and, with
  // `whileExpectedDown`, while the tunnel is still meant to be down).
  Task<void> quietDisconnectIfCurrent(int a, bool whileExpectedDown);
  Task<void> prepare(int a);
  // A new connect attempt: its number, the status "connecting".
  int beginConnect();
  // The attempt's work after beginConnect. Yields its failure; none when it
  // connected or went stale. `via`: the one server to use, else the
  // candidates decide.
  Task<std::exception_ptr> connectSteps(int a, std::optional<VpnServer> via);
  // The visible end of a failed attempt: down, with `text`.
  Task<void> failConnect(std::string text);
  Task<std::optional<VpnServer>> connectOnce(int a, std::optional<VpnServer> via);
  Task<bool> tryServer(int a, VpnServer server);
  Task<bool> waitTunUp(int a, int before);
  Task<void> ensureTunnelGone(int a);
  void startStateSync();
  void stopStateSync();
  void onEngineStatus(VpnStatus s);
  Task<void> checkReallyDropped();
  Task<void> loadServers();
  void refreshServersLater();

  // Keeping the tunnel.
  void hearSleep(bool sleeping);
  void hearNetwork(bool available);
  bool tunnelWanted() const { return !expectDown && status == VpnStatus::connected; }
  Task<void> keepTunnel(Trigger why);
  Task<bool> tunnelCarries();
  // Waits until the network is back (true) or `deadline` (false).
  Task<bool> waitForNetwork(std::chrono::steady_clock::time_point deadline);
  // Ends a wait for the network early: a tap owns the state now.
  void endNetworkWait();
  void log(const std::string& text) const;
  bool isStale(int a) const { return attempt != a; }

  // Pings.
  Task<std::optional<int>> measure(VpnServer server);
  // Measures `list` with a bounded number at once; each worker holds `join`.
  void runMeasurements(const std::vector<VpnServer>& list, bool quiet, std::shared_ptr<Join> join);
  Task<void> fetchLoads();

  // Notices.
  Task<void> checkUpdate();
  Task<void> loadAnnouncement();

  // Removes what an earlier run left behind, once. A connect waits for it,
  // or the clean-up would take the new connection's proxy away.
  void startLaunchCleanup();
  Task<void> cleanUpAtLaunch();

  void restoreServers();
  void restorePings();
  // Drops the server list, the pings and the choice, here and in the store.
  void forgetServers();

  Broadcast<VpnStatus>::Subscription statusSub;
  Subscription outsideSettings;
  std::string routingSeen;
  AppLifecycle* lifecycle;
  ServiceSite serviceSite;
  std::unique_ptr<PeriodicTimer> updTimer;
  std::optional<AppUpdate> updateFound;
  std::optional<Clock::time_point> updateCheckedAt;
  std::optional<Announcement> announcementFound;
  int attempt = 0;
  // Counts sign-outs: work begun before one keeps nothing of its results.
  unsigned session = 0;
  int busy = 0;
  std::shared_ptr<SerialGate> chain;  // tail of the serial queue; none: nothing queued
  std::shared_ptr<SerialGate> launchCleaned;  // set once the clean-up has started
  bool expectDown = true;
  bool checkingDrop = false;
  bool refreshAfterAttempt = false;
  unsigned syncTimer = 0;
  std::unique_ptr<SystemEvents> system;
  Subscription sleepSub;
  Subscription networkSub;
  Listeners<> droppedListeners;
  bool networkUp = true;
  unsigned networkEvents = 0;  // changes heard, to see one came during a wait
  bool recovering = false;
  std::optional<OneShot<bool>> networkBack;
  std::optional<std::chrono::steady_clock::time_point> lastAutoReconnect;
  Timings timings;
  mutable ServerRanking ranking;
  struct RankedFrom {
    const VpnServer* data = nullptr;
    std::size_t servers = 0, pings = 0;
    bool made = false;
  };
  mutable RankedFrom rankedFrom;
  mutable std::uint64_t serversGen = 0;
  // Guards the operations whose frames are their callers' (a page's tasks,
  // the application's writes), which may outlive this state at exit.
  Liveness liveness;
  // What the state starts by itself: it ends with the state, never resuming
  // into it.
  OwnedWork work{OwnedWork::Failures::reported};
};

}  // namespace quorvel
