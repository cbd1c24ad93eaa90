// The automatic choice of server: ranking by ping with the load as a
// tie-breaker inside a band, and the order of candidates for a connect.
#include <gmock/gmock.h>

#include <random>

#include "controller_harness.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each test builds an AppState over a ScriptedEngine and fills servers, pings and loads directly,
// without any network access.
class RankingTest : public test::ControllerTestBase {
 public:
  RankingTest() { state = std::make_unique<AppState>(*api, *prefs, std::make_unique<test::ScriptedEngine>()); }

  // Servers named by their hosts, so the expectations read as lists of names.
  VpnServer add(const std::string& link) {
    // Returns a copy of the parsed server, and its url then keys the pings map.
    auto s = VpnServer::tryParse(link);
    EXPECT_TRUE(s) << link;
    state->servers.push_back(*s);
    return *s;
  }
  VpnServer reality(const std::string& host, std::optional<int> ping = std::nullopt,
                    std::optional<double> load = std::nullopt, const std::string& label = "") {
    // The label defaults to the host. Pings are keyed by url and loads by host, matching how the
    // state looks them up.
    auto s = add(test::realityLink(label.empty() ? host : label, 443, host));
    if (ping) state->pings[s.url] = *ping;
    if (load) state->loads[host] = *load;
    return s;
  }
  std::vector<std::string> hosts(const std::vector<VpnServer>& list) {
    std::vector<std::string> out;
    // The "/xhttp" suffix tells a host's XHTTP variant apart from its Reality entry in the
    // expected lists.
    for (auto& s : list) out.push_back(s.host + (s.protocol == ServerProtocol::xhttp ? "/xhttp" : ""));
    return out;
  }
  std::vector<std::string> ranked() { return hosts(AppStateTestAccess::rank(*state, state->servers)); }
  std::vector<std::string> candidates() { return hosts(AppStateTestAccess::candidates(*state)); }

  std::unique_ptr<AppState> state;
};

TEST_F(RankingTest, PingBandAndLoadTieBreak) {
  struct Server {
    std::string host;
    std::optional<int> ping;
    std::optional<double> load;
  };
  struct Case {
    const char* name;
    std::vector<Server> servers;
    std::vector<std::string> expected;
  };
  // Worked case 7: best ping is 50. b at 55 is inside the band and 0.3 lighter than a, so b leads;
  // c at 60 is 0.4 lighter than b, so c leads. The winner moves to the front and the rest keep
  // ping order: c, a, b.
  const Case cases[] = {
      {"70 ms inside the 90 ms band and clearly less loaded wins",
       {{"a.localhost", 50, 0.9}, {"b.localhost", 70, 0.3}},
       {"b.localhost", "a.localhost"}},
      {"100 ms lies outside the band", {{"a.localhost", 50, 0.9}, {"b.localhost", 100, 0.1}},
       {"a.localhost", "b.localhost"}},
      {"0.46 is not lower than 0.5 by more than 0.05", {{"a.localhost", 50, 0.5}, {"b.localhost", 60, 0.46}},
       {"a.localhost", "b.localhost"}},
      {"missing loads count as 0.5", {{"a.localhost", 50, std::nullopt}, {"b.localhost", 60, 0.4}},
       {"b.localhost", "a.localhost"}},
      {"the band is p × 1.5 for slow bests", {{"a.localhost", 200, 0.9}, {"b.localhost", 300, 0.1}},
       {"b.localhost", "a.localhost"}},
      {"the scan stops at the first server beyond the band",
       {{"a.localhost", 10, 0.9}, {"b.localhost", 60, 0.0}, {"c.localhost", 45, 0.7}},
       {"c.localhost", "a.localhost", "b.localhost"}},
      {"a later, even less loaded server inside the band takes over",
       {{"a.localhost", 50, 0.9}, {"b.localhost", 55, 0.6}, {"c.localhost", 60, 0.2}},
       {"c.localhost", "a.localhost", "b.localhost"}},
      {"no pings: the list's own order",
       {{"c.localhost", std::nullopt, 0.1}, {"a.localhost", std::nullopt, 0.9}},
       {"c.localhost", "a.localhost"}},
      {"equal pings keep list order, unmeasured come last",
       {{"u.localhost", std::nullopt, std::nullopt}, {"a.localhost", 80, 0.5}, {"b.localhost", 80, 0.5},
        {"c.localhost", 30, 0.5}},
       {"c.localhost", "a.localhost", "b.localhost", "u.localhost"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared across cases, so every map is cleared before each case.
    state->servers.clear();
    state->pings.clear();
    state->loads.clear();
    for (auto& s : c.servers) reality(s.host, s.ping, s.load);
    EXPECT_EQ(ranked(), c.expected);
  }
}

TEST_F(RankingTest, ServerWithoutAnswerCountsAsUnmeasured) {
  reality("a.localhost");
  auto b = reality("b.localhost", 90);
  // An explicit nullopt ping for a must rank exactly like a server that was never measured.
  state->pings[state->servers[0].url] = std::nullopt;
  EXPECT_THAT(ranked(), ElementsAre("b.localhost", "a.localhost"));
  (void)b;
}

// Only the labels and protocols differ. The two-hop label lands in the whitelist group, and the
// XHTTP and Hysteria2 entries land in the extra group.
TEST_F(RankingTest, GroupsOfServers) {
  add(test::realityLink("🇩🇪 Франкфурт", 443, "de.localhost"));
  add(test::xhttpLink("🇩🇪 Франкфурт", 443, "de.localhost"));
  add(test::hysteriaLink("🇫🇮 Хельсинки · Hysteria2", 443, "fi.localhost"));
  add(test::realityLink("🇷🇺 Москва › Нидерланды", 443, "ru.localhost"));
  EXPECT_THAT(hosts(state->mainServers()), ElementsAre("de.localhost"));
  EXPECT_THAT(hosts(state->whitelistServers()), ElementsAre("ru.localhost"));
  EXPECT_THAT(hosts(state->extraServers()), ElementsAre("de.localhost/xhttp", "fi.localhost"));
  EXPECT_TRUE(state->hasWhitelistServers());
}

// fi at 20 ms ranks before de at 80 ms, and their XHTTP twins follow in that same order. The
// Amsterdam XHTTP entry and the two-hop server are left out.
TEST_F(RankingTest, AutomaticChoiceRanksMainServersAndAppendsTheirXhttpVariants) {
  reality("de.localhost", 80, std::nullopt, "🇩🇪 Франкфурт");
  reality("fi.localhost", 20, std::nullopt, "🇫🇮 Хельсинки");
  add(test::xhttpLink("🇩🇪 Франкфурт", 443, "de.localhost"));
  add(test::xhttpLink("🇫🇮 Хельсинки", 443, "fi.localhost"));
  add(test::xhttpLink("🇳🇱 Амстердам", 443, "nl.localhost"));  // no Reality twin: never a candidate
  add(test::realityLink("🇷🇺 Москва › Нидерланды", 443, "ru.localhost"));
  EXPECT_TRUE(state->autoServer());
  EXPECT_THAT(candidates(),
              ElementsAre("fi.localhost", "de.localhost", "fi.localhost/xhttp", "de.localhost/xhttp"));
}

// The selection turns automatic choice off. de and its XHTTP twin lead, and the rest follow by
// ping.
TEST_F(RankingTest, SelectedServerComesFirstEvenWhenAnotherPingsBetter) {
  auto de = reality("de.localhost", 150, std::nullopt, "🇩🇪 Франкфурт");
  reality("fi.localhost", 20, std::nullopt, "🇫🇮 Хельсинки");
  reality("nl.localhost", 40, std::nullopt, "🇳🇱 Амстердам");
  add(test::xhttpLink("🇩🇪 Франкфурт", 443, "de.localhost"));
  prefs->setString("selected_server", de.url);
  EXPECT_FALSE(state->autoServer());
  EXPECT_THAT(candidates(), ElementsAre("de.localhost", "de.localhost/xhttp", "fi.localhost", "nl.localhost"));
}

// In whitelist mode only two-hop servers compete. ru2 at 30 ms wins despite a 0.9 load, because
// ru1 at 90 ms lies beyond its band.
TEST_F(RankingTest, WhitelistModeIgnoresTheSelection) {
  auto de = reality("de.localhost", 10, std::nullopt, "🇩🇪 Франкфурт");
  reality("ru1.localhost", 90, 0.2, "🇷🇺 Москва › Нидерланды");
  reality("ru2.localhost", 30, 0.9, "🇷🇺 Москва › Германия");
  prefs->setString("selected_server", de.url);
  prefs->setBool("whitelist_mode", true);
  EXPECT_TRUE(state->autoServer());
  EXPECT_THAT(candidates(), ElementsAre("ru2.localhost", "ru1.localhost"));

  // Without two-hop servers the main servers serve.
  state->servers.erase(state->servers.begin() + 1, state->servers.end());
  EXPECT_THAT(candidates(), ElementsAre("de.localhost"));
}

// Without Reality main servers, the pool is every server: the measured XHTTP entry comes first and
// the unmeasured Hysteria2 entry after it.
TEST_F(RankingTest, PoolFallsBackToAllServersWithoutMainOnes) {
  add(test::hysteriaLink("🇫🇮 Хельсинки · Hysteria2", 443, "fi.localhost"));
  add(test::xhttpLink("🇩🇪 Франкфурт", 443, "de.localhost"));
  state->pings[state->servers[1].url] = 30;
  auto list = candidates();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0], "de.localhost/xhttp");
  EXPECT_EQ(list[1], "fi.localhost");
}

TEST_F(RankingTest, SelectionOfAWhitelistOrVanishedServerReadsAsAutomatic) {
  reality("de.localhost", 10);
  auto ru = reality("ru.localhost", 20, std::nullopt, "🇷🇺 Москва › Нидерланды");
  // A stored url that points to a whitelist server or to no server reads as no selection, yet the
  // pref itself is left in place.
  for (const std::string& stored : {ru.url, test::realityLink("gone", 443, "gone.localhost")}) {
    prefs->setString("selected_server", stored);
    EXPECT_FALSE(state->selectedServerUrl());
    EXPECT_TRUE(state->autoServer());
    EXPECT_EQ(candidates().front(), "de.localhost");
    EXPECT_TRUE(prefs->contains("selected_server"));
  }
}

// Results arrive one by one and the kept ranking follows them: after each,
// the active server and the candidates are those of ranking the whole group
// afresh.
TEST_F(RankingTest, KeptRankingFollowsEachResultLikeAFreshRanking) {
  // The fixed seed makes the 120 servers, their loads and the 200 ping updates the same on every
  // run.
  std::mt19937 rng(24);
  std::vector<VpnServer> list;
  for (int i = 0; i < 120; ++i) {
    std::string host = "s" + std::to_string(i) + ".localhost";
    // i % 9 == 4 gives two-hop servers, i % 7 == 3 gives XHTTP servers, and the rest are main
    // Reality servers.
    std::string link = i % 9 == 4   ? test::realityLink("🇷🇺 Москва › Нидерланды " + std::to_string(i), 443, host)
                       : i % 7 == 3 ? test::xhttpLink("🇩🇪 Франкфурт " + std::to_string(i), 443, host)
                                    : test::realityLink("🇳🇱 Амстердам " + std::to_string(i), 443, host);
    list.push_back(*VpnServer::tryParse(link));
    if (rng() % 3) state->loads[host] = double(rng() % 100) / 100.0;
  }
  // setServers is used instead of pushing entries directly, so the state keeps its own ranking,
  // which setPing then updates.
  state->setServers(list);
  for (bool whitelist : {false, true}) {
    prefs->setBool("whitelist_mode", whitelist);
    auto pool = whitelist ? state->whitelistServers() : state->mainServers();
    for (int step = 0; step < 200; ++step) {
      const VpnServer& s = list[rng() % list.size()];
      // About one update in six clears the ping; the others set it to a value from 0 to 299 ms.
      state->setPing(s.url, rng() % 6 ? std::optional<int>(int(rng() % 300)) : std::nullopt);
      auto fresh = hosts(AppStateTestAccess::rank(*state, pool));
      ASSERT_TRUE(state->activeServer());
      ASSERT_EQ(state->activeServer()->host, fresh.front()) << "step " << step;
      std::vector<std::string> kept;
      // In main mode, the XHTTP twins appended after the ranking are skipped, so the kept list
      // must equal a fresh ranking of the pool.
      for (auto& c : AppStateTestAccess::candidates(*state))
        if (c.protocol != ServerProtocol::xhttp || whitelist) kept.push_back(c.host);
      ASSERT_EQ(kept, fresh) << "step " << step;
    }
  }
}

// With no servers there is neither an active server nor any candidate.
TEST_F(RankingTest, NoServersNoCandidates) {
  EXPECT_TRUE(candidates().empty());
  EXPECT_FALSE(state->activeServer());
}

}  // namespace
}  // namespace quorvel
