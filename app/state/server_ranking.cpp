/*
 * Keeps a server list ranked by ping: reset records each position's group and ping and fills a set
 * of (ms, position) pairs, setPing moves every position sharing a link within that set, and best
 * and order walk the set from the fastest. Call reset first, because every other call indexes its
 * vectors by position.
 */
#include "state/server_ranking.h"

#include <algorithm>

namespace quorvel {

void ServerRanking::reset(const std::vector<VpnServer>& servers,
                          const std::map<std::string, std::optional<int>>& pings) {
  groupOf.clear();
  msOf.clear();
  measured.clear();
  byUrl.clear();
  std::fill(std::begin(first), std::end(first), npos);
  groupOf.reserve(servers.size());
  msOf.reserve(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const VpnServer& s = servers[i];
    // Exit servers count as whitelist whatever their protocol; the others split into main for
    // Reality and extra for the rest.
    Kind k = s.exit ? kWhitelist : s.protocol == ServerProtocol::reality ? kMain : kExtra;
    groupOf.push_back(k);
    // first[k] keeps the lowest position of each group, which best falls back to when no server in
    // the group has a ping.
    if (first[k] == npos) first[k] = i;
    auto it = pings.find(s.url);
    std::optional<int> ms = it == pings.end() ? std::nullopt : it->second;
    msOf.push_back(ms);
    if (ms) measured.emplace(*ms, i);
    byUrl[s.url].push_back(i);
  }
}

void ServerRanking::setPing(const std::string& url, std::optional<int> ms) {
  auto it = byUrl.find(url);
  if (it == byUrl.end()) return;
  for (std::size_t i : it->second) {
    // An unchanged value leaves the set alone; otherwise the old pair is erased before the new one
    // goes in, so each position appears at most once in measured.
    if (msOf[i] == ms) continue;
    if (msOf[i]) measured.erase({*msOf[i], i});
    msOf[i] = ms;
    if (ms) measured.emplace(*ms, i);
  }
}

std::optional<std::size_t> ServerRanking::find(const std::string& url) const {
  auto it = byUrl.find(url);
  if (it == byUrl.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

bool ServerRanking::in(Group g, std::size_t i) const {
  switch (g) {
    case Group::main: return groupOf[i] == kMain;
    case Group::whitelist: return groupOf[i] == kWhitelist;
    case Group::extra: return groupOf[i] == kExtra;
    case Group::all: return true;
  }
  return false;
}

std::size_t ServerRanking::firstOf(Group g) const {
  switch (g) {
    case Group::main: return first[kMain];
    case Group::whitelist: return first[kWhitelist];
    case Group::extra: return first[kExtra];
    case Group::all: return groupOf.empty() ? npos : 0;
  }
  return npos;
}

std::optional<std::size_t> ServerRanking::best(Group g, const LoadOf& loadOf) const {
  auto it = measured.begin();
  while (it != measured.end() && !in(g, it->second)) ++it;
  if (it == measured.end()) {
    std::size_t f = firstOf(g);
    return f == npos ? std::nullopt : std::optional<std::size_t>(f);
  }
  // Within a band of similar pings, a clearly less loaded server wins.
  const double p = it->first;
  // A fastest ping of 20 ms gives a band of max(30, 60) = 60 ms; one of 200 ms gives max(300, 240)
  // = 300 ms.
  const double band = std::max(p * 1.5, p + 40);
  std::size_t chosen = it->second;
  double l = loadOf(chosen);
  for (++it; it != measured.end() && it->first <= band; ++it) {
    if (!in(g, it->second)) continue;
    double f = loadOf(it->second);
    // Only a load more than 0.05 below the current pick replaces it: 0.30 beats 0.40, but 0.36
    // does not, so equal loads keep the faster or earlier server.
    if (f < l - 0.05) {
      chosen = it->second;
      l = f;
    }
  }
  return chosen;
}

std::vector<std::size_t> ServerRanking::order(Group g, const LoadOf& loadOf) const {
  std::vector<std::size_t> out;
  auto top = best(g, loadOf);
  if (!top) return out;
  out.push_back(*top);
  // The top pick is skipped in both loops, so it is never listed twice.
  for (auto& [ms, i] : measured)
    if (i != *top && in(g, i)) out.push_back(i);
  for (std::size_t i = 0; i < groupOf.size(); ++i)
    if (!msOf[i] && i != *top && in(g, i)) out.push_back(i);
  return out;
}

}  // namespace quorvel
