// AppState: measuring every server's ping and fetching the servers' loads.
#include <algorithm>
#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "runtime/async.h"
#include "runtime/join.h"
#include "runtime/loop.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "vpn/server_ping.h"

namespace quorvel {

namespace {

constexpr auto kUnforcedGap = std::chrono::seconds(120);
constexpr auto kLoadsReuse = std::chrono::seconds(60);
constexpr auto kRealCheckReuse = std::chrono::seconds(60);
// Measurements at once: enough that a list of stalled servers takes one time
// limit, few enough that a list of thousands does not run out of sockets.
constexpr std::size_t kParallelPings = 256;

}  // namespace

bool AppState::canMeasurePings() const {
  // Through the full tunnel a measurement would time the tunnel, not the path
  // to the server.
  return !(engine->tunUp() && status != VpnStatus::disconnected);
}

bool AppState::realFailed(const std::string& url) const {
  auto it = realChecks.find(url);
  return it != realChecks.end() && !it->second.ok;
}

Task<std::optional<int>> AppState::measure(VpnServer server) {
  auto ms = co_await ping(server);
  if (!ms) {
    realChecks.erase(server.url);
    co_return std::nullopt;
  }
  auto it = realChecks.find(server.url);
  if (it == realChecks.end() || Clock::now() - it->second.at >= kRealCheckReuse) {
    auto ok = co_await realCheck(server);
    if (ok) realChecks[server.url] = RealCheck{Clock::now(), *ok};
  }
  // A Reality server that takes TCP but fails the handshake is unreachable
  // for practical purposes.
  if (realFailed(server.url)) co_return std::nullopt;
  co_return ms;
}

Task<void> AppState::fetchLoads() {
  try {
    auto answer = co_await api.fetchServerLoads();
    loadsAt = Clock::now();
    if (!answer.empty()) loads = std::move(answer);
  } catch (const std::exception&) {
    // The previous loads stay.
  }
}

void AppState::runMeasurements(const std::vector<VpnServer>& list, bool quiet, std::shared_ptr<Join> join) {
  struct Queue {
    std::vector<VpnServer> servers;
    std::size_t next = 0;
  };
  auto queue = std::make_shared<Queue>(Queue{list, 0});
  // A sign-out in between ends the round: its results belong to the old account.
  auto worker = [](AppState* self, std::shared_ptr<Queue> queue, bool quiet, unsigned s,
                   std::shared_ptr<Join> join) -> Task<void> {
    while (s == self->session && queue->next < queue->servers.size()) {
      const VpnServer& server = queue->servers[queue->next++];
      std::optional<int> result;
      try {
        result = co_await self->measure(server);
      } catch (const std::exception&) {
      }
      if (s == self->session && self->canMeasurePings()) {
        auto it = self->pings.find(server.url);
        bool differs = it == self->pings.end() ? result.has_value() : it->second != result;
        if (differs || !quiet) {
          self->setPing(server.url, result);
          self->notify();
        }
      }
    }
    join->done();
  };
  const std::size_t workers = std::min(kParallelPings, list.size());
  for (std::size_t i = 0; i < workers; ++i) {
    join->add();
    work.run(worker(this, queue, quiet, session, join), "ping");
  }
}

Task<void> AppState::measureSome(std::vector<VpnServer> list) {
  // A full measurement under way covers these servers too.
  if (measuring || list.empty() || !canMeasurePings()) co_return;
  auto join = std::make_shared<Join>();
  runMeasurements(list, true, join);
  co_await join->wait();
}

Task<void> AppState::measurePings(bool force, bool quiet) {
  if (measuring || servers.empty() || !canMeasurePings()) co_return;
  const auto now = Clock::now();
  if (!force && pingsAt && now - *pingsAt < kUnforcedGap) co_return;
  AliveToken alive = liveness.token();
  const unsigned s = session;
  pingsAt = now;
  measuring = true;
  if (!quiet) notify();

  auto join = std::make_shared<Join>();
  if (!loadsAt || now - *loadsAt >= kLoadsReuse) {
    join->add();
    auto loadsRun = [](AppState* self, std::shared_ptr<Join> join) -> Task<void> {
      co_await self->fetchLoads();
      join->done();
    };
    work.run(loadsRun(this, join), "server loads");
  }
  runMeasurements(servers, quiet, join);
  co_await join->wait();
  if (!alive) co_return;

  measuring = false;
  if (s == session && canMeasurePings()) {
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [link, ms] : pings) doc[link] = ms ? nlohmann::json(*ms) : nlohmann::json(nullptr);
    prefs.setString("pings_cache", doc.dump());
  }
  notify();
}

}  // namespace quorvel
