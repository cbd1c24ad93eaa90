// Connecting and disconnecting through a scripted engine: the interleavings of
// taps, engine answers and engine events, checked by the final visible state
// and the engine calls in order.
#include <gmock/gmock.h>

#include "controller_harness.h"
#include "runtime/async.h"

namespace quorvel {
namespace {

using test::ScriptedEngine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kFrankfurt = test::realityLink("🇩🇪 Франкфурт", 9);
const std::string kHelsinki = test::realityLink("🇫🇮 Хельсинки", 10);

class ConnectTest : public test::ControllerTestBase {
 public:
  // Builds a fresh AppState for one scenario. When asked, it caches a signed-in user with an
  // active account, and it caches the given links as the server list (an empty vector leaves
  // servers_cache as it was). It then hands AppState ownership of a new ScriptedEngine and keeps
  // only a raw pointer.
  void make(const std::vector<std::string>& links = {kFrankfurt, kHelsinki}, bool cachedAccount = true) {
    if (cachedAccount) cacheAccount();
    if (!links.empty()) cacheServers(links);
    auto owned = std::make_unique<ScriptedEngine>();
    // The raw pointer lives only as long as `state`: once `state` is reset, the engine goes with
    // it, so `engine` must not be used after that.
    engine = owned.get();
    // Runs before AppState is constructed, so engine settings made in an override are already in
    // place when the constructor first talks to the engine.
    configure(*engine);
    state = std::make_unique<AppState>(*api, *prefs, std::move(owned));
    // Drops whatever AppState asked the engine during construction, so every expected call list
    // counts from the first action of the test.
    engine->calls.clear();
  }
  virtual void configure(ScriptedEngine&) {}

  // AppState is reset first, while the API client and preference store it holds references to
  // (from the base fixture) are still alive.
  void TearDown() override {
    state.reset();
    // Background requests to the dead port end at once; let them.
    test::spinFor(200);
  }

  // True once no queued operation is in progress (busy count zero) and the status has left
  // `connecting`. It is false if spinUntil's limit passes first, which callers turn into an
  // assertion failure.
  bool settled() { return test::spinUntil([&] { return AppStateTestAccess::busy(*state) == 0 && state->status != VpnStatus::connecting; }); }

  std::unique_ptr<AppState> state;
  ScriptedEngine* engine = nullptr;
};

TEST_F(ConnectTest, ConnectBringsTheFirstCandidateUpAndLogsIt) {
  make();
  // Capture starts before the connect, so every "VPN: " line printed during it is caught.
  testing::internal::CaptureStdout();
  int announcements = 0;
  // Only a nonzero count is checked; the number of notifications per connect is not pinned down
  // here.
  auto listening = state->addListener([&] { ++announcements; });
  test::run(state->startVpn());
  auto out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(state->status, VpnStatus::connected);
  ASSERT_TRUE(state->connectedServer);
  EXPECT_EQ(state->connectedServer->url, kFrankfurt);
  EXPECT_FALSE(state->lastError);
  EXPECT_FALSE(state->stage);
  EXPECT_GT(announcements, 0);
    // tunId before the connect, then once more: -1 means no interface to wait for.
  EXPECT_THAT(engine->calls, ElementsAre("requestPermission", "tunId", "connect " + kFrankfurt, "tunId"));
  // Without a route_mode preference, the connect asks the engine to bypass Russian addresses. Each
  // list gets one entry per engine connect.
  EXPECT_THAT(engine->bypassRuSeen, ElementsAre(true));
  EXPECT_THAT(engine->directAppsSeen, ElementsAre(IsEmpty()));
  // vpnLines keeps only lines prefixed "VPN: " and strips the prefix; attempt numbering starts at
  // 1.
  EXPECT_THAT(test::vpnLines(out),
              ElementsAre("подключаюсь к Германия, Франкфурт (попытка 1)", "защищено: туннель поднят"));
  // No token, link or e-mail in the log.
  EXPECT_EQ(out.find("vless://"), std::string::npos);
  // The token and e-mail come from cacheAccount, and the link prefix from the cached share links.
  EXPECT_EQ(out.find("test-token"), std::string::npos);
  EXPECT_EQ(out.find("a@b.localhost"), std::string::npos);
}

// A label from the backend writes neither terminal escapes nor a line of
// its own into the log, nor into the stage text.
TEST_F(ConnectTest, ControlCharactersOfALabelNeverReachTheLogOrTheStage) {
  // The label after '#' carries percent-encoded control characters. The expected log line below
  // shows them removed, while the printable remainder of the label stays on one line.
  const std::string hostile = "vless://00000000-0000-0000-0000-000000000001@127.0.0.1:9?security=reality&sni=a.example"
                              "&pbk=k#Riga%1B%5B31m%0AVPN%3A%20fake%0D";
  // A single link makes the hostile server the only candidate, so the connect must use its label.
  make({hostile});
  std::vector<std::string> stages;
  auto listening = state->addListener([&] {
    if (state->stage) stages.push_back(*state->stage);
  });
  testing::internal::CaptureStdout();
  test::run(state->startVpn());
  auto out = testing::internal::GetCapturedStdout();
  // Raw captured output is searched, not just vpnLines, because a stray line break would split a
  // line and escape that filter.
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_THAT(test::vpnLines(out), ElementsAre("подключаюсь к Riga[31mVPN: fake (попытка 1)", "защищено: туннель поднят"));
  ASSERT_FALSE(stages.empty());
  // Every stage text seen through the listener is checked, not only the last one.
  for (const auto& s : stages) EXPECT_EQ(s.find_first_of("\x1b\n\r"), std::string::npos) << s;
}

TEST_F(ConnectTest, RouteModeDecidesTheEngineFlags) {
  make();
  // Two connects in a row: the second reconnects. With "custom", the bypass flag is false and the
  // listed apps go direct. With "off", the flag is false and no apps go direct. One entry is
  // recorded per connect.
  prefs->setString("route_mode", "custom");
  prefs->setStringList("direct_apps", {"firefox", "telegram-desktop"});
  test::run(state->startVpn());
  prefs->setString("route_mode", "off");
  test::run(state->startVpn());
  EXPECT_THAT(engine->bypassRuSeen, ElementsAre(false, false));
  EXPECT_THAT(engine->directAppsSeen,
              ElementsAre(std::vector<std::string>{"firefox", "telegram-desktop"}, IsEmpty()));
}

TEST_F(ConnectTest, StageShowsTheServerWhileTheEngineWorks) {
  make();
  // In manual mode the engine's connect stays unanswered until finishConnect or failConnect, so
  // the `connecting` state can be observed.
  engine->connectMode = ScriptedEngine::Mode::manual;
  spawn(state->startVpn());
  // spawn does not wait, so this holds the test until the connect has actually reached the engine.
  ASSERT_TRUE(test::spinUntil([&] { return engine->pendingConnects() == 1; }));
  EXPECT_EQ(state->status, VpnStatus::connecting);
  EXPECT_EQ(state->stage, "Поднимаем туннель: Германия, Франкфурт");
  engine->finishConnect();
  ASSERT_TRUE(settled());
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_FALSE(state->stage);
}

// Connect, then disconnect while the engine is still connecting: the connect
// turns stale, whatever the engine answers; nothing of it reaches the user and
// the engine ends disconnected. The disconnect waits for the connect in the
// queue, so the two never overlap.
TEST_F(ConnectTest, StopWhileConnectingWinsWhateverTheEngineAnswers) {
  // The same interleaving runs twice, once for each engine answer. make() builds a new state each
  // round, and state.reset() ends the round.
  for (bool engineSucceeds : {true, false}) {
    SCOPED_TRACE(engineSucceeds ? "engine connect succeeds" : "engine connect fails");
    make();
    engine->connectMode = ScriptedEngine::Mode::manual;
    spawn(state->startVpn());
    ASSERT_TRUE(test::spinUntil([&] { return engine->pendingConnects() == 1; }));
    spawn(state->toggleVpn());  // the second tap: status is `connecting`
    // Checked right after spawn: the stop shows `disconnected` at once, before its queued
    // disconnect has run.
    EXPECT_EQ(state->status, VpnStatus::disconnected);
    test::spinFor(50);
    // After 50 ms only the connect has reached the engine, so the stop's disconnect is still
    // waiting behind it in the queue.
    EXPECT_THAT(engine->tunnelCalls(), ElementsAre("connect " + kFrankfurt)) << "disconnect overlapped the connect";

    if (engineSucceeds) engine->finishConnect();
    else engine->failConnect("VPN-ядро не запустилось");
    ASSERT_TRUE(settled());
    // The extra wait lets any late effect of the stale connect land before the visible state is
    // checked.
    test::spinFor(50);

    EXPECT_EQ(state->status, VpnStatus::disconnected);
    EXPECT_FALSE(state->lastError);
    EXPECT_FALSE(state->connectedServer);
    EXPECT_FALSE(state->stage);
    EXPECT_EQ(engine->status(), VpnStatus::disconnected);
    if (engineSucceeds) {
      // The stale connect takes its own tunnel down, then the stop's disconnect runs.
      EXPECT_THAT(engine->tunnelCalls(), ElementsAre("connect " + kFrankfurt, "disconnect", "disconnect"));
    } else {
      // A failed connect leaves no tunnel of its own, so only the stop's disconnect follows.
      EXPECT_THAT(engine->tunnelCalls(), ElementsAre("connect " + kFrankfurt, "disconnect"));
    }
    // Destroyed before the next round, so the next make() gets a fresh engine and AppState.
    state.reset();
  }
}

// A new connect while one is running (a settings change reconnects): the
// older attempt goes stale and the newer one owns the result.
TEST_F(ConnectTest, NewerConnectWinsOverARunningOne) {
  make();
  engine->connectMode = ScriptedEngine::Mode::manual;
  spawn(state->startVpn());
  ASSERT_TRUE(test::spinUntil([&] { return engine->pendingConnects() == 1; }));
  // The second connect is queued behind the first, which is still waiting for the engine.
  spawn(state->startVpn());
  test::spinFor(50);
  EXPECT_EQ(engine->pendingConnects(), 1) << "the second connect must wait in the queue";

  // Failing the first attempt releases the queue. The newer connect then reaches the engine, so
  // the pending count returns to 1.
  engine->failConnect("старая ошибка");
  ASSERT_TRUE(test::spinUntil([&] { return engine->pendingConnects() == 1; }));
  EXPECT_EQ(state->status, VpnStatus::connecting);
  EXPECT_FALSE(state->lastError) << "a stale failure stays silent";
  engine->finishConnect();
  ASSERT_TRUE(settled());
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_FALSE(state->lastError);
  // Two attempts were made, and the counter reflects the newer one.
  EXPECT_EQ(AppStateTestAccess::attempt(*state), 2);
  // No disconnect appears between the two connects, because the failed first attempt left no
  // tunnel to take down.
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("connect " + kFrankfurt, "connect " + kFrankfurt));
}

// What the user reads after a failed connect, and the engine calls around it.
TEST_F(ConnectTest, FailureTexts) {
  // Each case builds its own state in setUp, because some cases must write preferences before
  // make(). `text` is the expected lastError, and `tunnelCalls` is the exact connect/disconnect
  // sequence.
  struct Case {
    const char* name;
    std::function<void(ConnectTest&)> setUp;
    std::string text;
    std::vector<std::string> tunnelCalls;
  };
  const std::string connect = "connect " + kFrankfurt;
  const std::vector<Case> cases = {
      {"permission refused", [](ConnectTest& t) { t.make(); t.engine->permission = false; },
       "Нужно разрешить VPN-подключение — нажмите ещё раз", {"disconnect"}},
      {"permission not answered",
       [](ConnectTest& t) {
         t.make();
         t.engine->holdPermission = true;
         // Shortens the wait for a permission answer that never comes, so the case ends in 100 ms.
         AppStateTestAccess::timings(*t.state).permissionMs = 100;
       },
       "Нужно разрешить VPN-подключение — нажмите ещё раз", {"disconnect"}},
      {"no answer from the account check",
       [](ConnectTest& t) {
         // No account is cached, and the token is written after construction. The account check
         // then goes to the loopback port where nobody listens and gets no answer.
         t.make({kFrankfurt}, false);
         t.prefs->setString("auth_token", "test-token");
       },
       "Нет связи с сервером — проверьте интернет", {"disconnect"}},
      {"cached account not active and no answer",
       [](ConnectTest& t) {
         // The expired account is cached first, and make() is told not to cache, so the active
         // default does not overwrite it.
         t.cacheAccount("expired");
         t.make({kFrankfurt}, false);
       },
       "Нет связи с сервером — проверьте интернет", {"disconnect"}},
      {"only servers that cannot be candidates",
       [](ConnectTest& t) {
         // Set before make(), so AppState starts in whitelist mode. Per the case name, the single
         // Hysteria2 link then cannot be a candidate.
         t.prefs->setBool("whitelist_mode", true);
         t.make({test::hysteriaLink("🇫🇮 Хельсинки · Hysteria2")});
       },
       "Нет доступных серверов", {"disconnect"}},
      {"engine connect fails", [](ConnectTest& t) { t.make(); t.engine->connectMode = ScriptedEngine::Mode::fail; },
       "Не удалось подключиться — нажмите ещё раз", {connect, "disconnect", "disconnect"}},
      {"another instance holds the core",
       [](ConnectTest& t) {
         t.make();
         t.engine->connectMode = ScriptedEngine::Mode::fail;
         // With the conflict flag, the engine's own failText becomes lastError, and only one
         // disconnect follows the connect.
         t.engine->failAsConflict = true;
         t.engine->failText = sentenceOf(FailureKind::otherInstance);
       },
       sentenceOf(FailureKind::otherInstance), {connect, "disconnect"}},
      {"engine connect does not finish in time",
       [](ConnectTest& t) {
         t.make();
         t.engine->connectMode = ScriptedEngine::Mode::manual;
         // The manual connect is never answered, so it ends only through the 100 ms tryServerMs
         // limit.
         AppStateTestAccess::timings(*t.state).tryServerMs = 100;
       },
       "Не удалось подключиться — нажмите ещё раз", {connect, "disconnect", "disconnect"}},
      {"tunnel interface never appears",
       [](ConnectTest& t) {
         t.make();
         // The tunnel id never changes, so the wait for a new interface runs out after tunUpMs
         // (300 ms).
         t.engine->tunIdValue = 4;  // the same id before and after
         AppStateTestAccess::timings(*t.state).tunUpMs = 300;
       },
       "Не удалось подключиться — нажмите ещё раз", {connect, "disconnect", "disconnect"}},
  };
  // Every case builds a fresh state. Afterwards, whitelist_mode and me_cache are removed so the
  // next case does not inherit them, and 50 ms pass for background requests to end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(*this);
    test::run(state->startVpn());
    EXPECT_EQ(state->status, VpnStatus::disconnected);
    EXPECT_EQ(state->lastError, c.text);
    EXPECT_FALSE(state->connectedServer);
    EXPECT_FALSE(state->stage);
    // After every failure kind, AppState marks that it expects the tunnel to be down.
    EXPECT_TRUE(AppStateTestAccess::expectDown(*state));
    EXPECT_EQ(engine->tunnelCalls(), c.tunnelCalls);
    state.reset();
    prefs->remove("whitelist_mode");
    prefs->remove("me_cache");
    test::spinFor(50);
  }
}

TEST_F(ConnectTest, TunnelInterfaceChangeIsWaitedFor) {
  make();
  // With id 0 the interface is polled repeatedly. Waiting for at least three polls shows that the
  // connect is still waiting. Changing the id to 7 then lets it finish.
  engine->tunIdValue = 0;
  spawn(state->startVpn());
  ASSERT_TRUE(test::spinUntil([&] { return engine->count("tunId") >= 3; }));
  EXPECT_EQ(state->status, VpnStatus::connecting);
  testing::internal::CaptureStdout();
  engine->tunIdValue = 7;
  ASSERT_TRUE(settled());
  // Capture began after the connect line was printed, so the first captured line is the tunnel-up
  // timing and the second is the "protected" line.
  auto lines = test::vpnLines(testing::internal::GetCapturedStdout());
  EXPECT_EQ(state->status, VpnStatus::connected);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::MatchesRegex("туннель поднят за [0-9]+ мс"));
}

TEST_F(ConnectTest, TunnelNotUpIsLogged) {
  make();
  // The id stays 4 before and after the connect, so the interface is never seen to change, and the
  // wait gives up after tunUpMs (200 ms).
  engine->tunIdValue = 4;
  AppStateTestAccess::timings(*state).tunUpMs = 200;
  testing::internal::CaptureStdout();
  test::run(state->startVpn());
  auto lines = test::vpnLines(testing::internal::GetCapturedStdout());
  // Two lines: the connect line, then the not-up message, with no "protected" line after it.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], ::testing::MatchesRegex("туннель не поднялся за [0-9]+ мс"));
}

// An earlier tunnel still up when a connect starts is taken down first.
TEST_F(ConnectTest, EarlierTunnelIsTakenDownBeforeConnecting) {
  make();
  test::run(state->startVpn());
  engine->calls.clear();
  // The second connect finds the first tunnel still up.
  test::run(state->startVpn());
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("disconnect", "connect " + kFrankfurt));
  EXPECT_EQ(state->status, VpnStatus::connected);
}

// The engine reports the tunnel gone while connected: after 1.2 s and a
// re-read it is still down, so the client reconnects once through the same
// server; a second drop within the minute stays: the user sees "not
// connected" and the engine's own sentence.
TEST_F(ConnectTest, DropIsConfirmedAfterARecheckThenReconnectedOnce) {
  make();
  test::run(state->startVpn());
  int dropsShown = 0;
  // Counts notifications of a drop shown to the user; only the second drop is shown.
  auto listening = state->onDroppedByItself([&] { ++dropsShown; });
  testing::internal::CaptureStdout();
  engine->calls.clear();
  engine->publish(VpnStatus::error, "Туннель пропал");
  engine->publish(VpnStatus::disconnected);
  // 600 ms is less than the 1.2 s recheck delay, so nothing has been acted on yet.
  test::spinFor(600);
  EXPECT_EQ(state->status, VpnStatus::connected) << "a drop is acted on only after it is confirmed";
  // The 5000 ms limit covers the 1.2 s recheck plus the reconnect through the same server.
  ASSERT_TRUE(test::spinUntil([&] { return engine->count("connect " + kFrankfurt) == 1 && settled(); }, 5000));
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_EQ(state->connectedServer->url, kFrankfurt);
  EXPECT_FALSE(state->lastError);

  // A second drop within a minute of the first is not reconnected.
  engine->publish(VpnStatus::error, "Туннель пропал");
  engine->publish(VpnStatus::disconnected);
  ASSERT_TRUE(test::spinUntil([&] { return state->status == VpnStatus::disconnected; }, 5000));
  auto lines = test::vpnLines(testing::internal::GetCapturedStdout());
  EXPECT_EQ(state->lastError, "Туннель пропал");
  EXPECT_FALSE(state->connectedServer);
  EXPECT_TRUE(AppStateTestAccess::expectDown(*state));
  EXPECT_EQ(dropsShown, 1);
  EXPECT_THAT(lines, ElementsAre("туннель пропал — переподключаюсь", "подключаюсь к Германия, Франкфурт (попытка 2)",
                                 "защищено: туннель поднят",
                                 "туннель пропал снова меньше чем за минуту — не переподключаюсь",
                                 "туннель пропал — показываю «Не подключено»"));
  // One status re-read per confirmed drop.
  EXPECT_EQ(engine->count("syncStatus"), 2);
  // Only the automatic reconnect connects; neither drop leads to a disconnect call.
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("connect " + kFrankfurt));
}

TEST_F(ConnectTest, ShortBlipIsNotADrop) {
  make();
  test::run(state->startVpn());
  engine->publish(VpnStatus::disconnected);
  // The tunnel comes back after 100 ms, well before the 1.2 s recheck. The 1600 ms wait passes
  // that recheck and still finds no drop.
  test::spinFor(100);
  engine->publish(VpnStatus::connected);
  test::spinFor(1600);
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_FALSE(state->lastError);
}

TEST_F(ConnectTest, TunnelLeftByThePreviousRunIsAdopted) {
  make();
  // No tap has happened, so an engine `connected` left from an earlier run is taken over as it is.
  engine->publish(VpnStatus::connected);
  ASSERT_TRUE(test::spinUntil([&] { return state->status == VpnStatus::connected; }));
  // Adoption counts no attempt and makes no engine call.
  EXPECT_EQ(AppStateTestAccess::attempt(*state), 0);
  EXPECT_FALSE(AppStateTestAccess::expectDown(*state));
  EXPECT_THAT(engine->tunnelCalls(), IsEmpty());

  // Once a tap happened, an engine `connected` is not adopted any more.
  test::run(state->stopVpn());
  engine->publish(VpnStatus::connected);
  test::spinFor(100);
  EXPECT_EQ(state->status, VpnStatus::disconnected);
}

// A tunnel that does not go down: four more disconnects, 1.2 s apart.
TEST_F(ConnectTest, StopRepeatsDisconnectWhileTheEngineStaysConnected) {
  make();
  test::run(state->startVpn());
  engine->disconnectLeavesConnected = true;
  engine->calls.clear();
  testing::internal::CaptureStdout();
  test::run(state->stopVpn());
  EXPECT_EQ(state->status, VpnStatus::disconnected);
  // One disconnect from the stop plus four repeats makes five. Four intervals of 1.2 s fit within
  // the 10000 ms limit.
  ASSERT_TRUE(test::spinUntil([&] { return engine->count("disconnect") == 5; }, 10000));
  // A further 1.5 s, more than one interval, confirms that no sixth disconnect comes.
  test::spinFor(1500);
  auto lines = test::vpnLines(testing::internal::GetCapturedStdout());
  EXPECT_EQ(engine->count("disconnect"), 5);
  EXPECT_THAT(lines, ElementsAre("туннель не погас (попытка 1) — гашу ещё раз",
                                 "туннель не погас (попытка 2) — гашу ещё раз",
                                 "туннель не погас (попытка 3) — гашу ещё раз",
                                 "туннель не погас (попытка 4) — гашу ещё раз", "туннель не гаснет — остаётся висеть"));
  EXPECT_EQ(state->status, VpnStatus::disconnected);
  EXPECT_FALSE(state->lastError);
}

TEST_F(ConnectTest, RepeatedDisconnectsStopOnceTheTunnelIsGoneOrANewTapCame) {
  make();
  test::run(state->startVpn());
  engine->disconnectLeavesConnected = true;
  engine->calls.clear();
  test::run(state->stopVpn());
  ASSERT_TRUE(test::spinUntil([&] { return engine->count("disconnect") == 2; }, 5000));
  engine->disconnectLeavesConnected = false;
  engine->publish(VpnStatus::disconnected);
  // 2600 ms is more than two intervals of 1.2 s, yet the count stays at 2, because the engine now
  // reports the tunnel gone.
  test::spinFor(2600);
  EXPECT_EQ(engine->count("disconnect"), 2);

  // A connect after the stop ends the repetition at once.
  engine->disconnectLeavesConnected = true;
  test::run(state->stopVpn());
  engine->calls.clear();
  engine->disconnectLeavesConnected = false;
  // The connect after the stop ends the repetition. Only the single disconnect before the connect
  // appears, and 1.5 s later no repeat has followed.
  test::run(state->startVpn());
  test::spinFor(1500);
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("disconnect", "connect " + kFrankfurt));
}

TEST_F(ConnectTest, EngineErrorTextIsShownAndStatusNeverBecomesError) {
  make();
  test::run(state->startVpn());
  // The automatic reconnect fails too: the engine's sentence stands.
  engine->connectMode = ScriptedEngine::Mode::fail;
  engine->publish(VpnStatus::error,
                  "Соединение перехватывает другое VPN-приложение. Нажмите «Подключиться» ещё раз — попробуем закрыть "
                  "его автоматически.");
  ASSERT_TRUE(test::spinUntil([&] { return state->status == VpnStatus::disconnected; }, 5000));
  EXPECT_NE(state->status, VpnStatus::error);
  // lastError keeps the engine's sentence rather than the generic "could not connect" text of a
  // failed connect.
  EXPECT_EQ(state->lastError,
            "Соединение перехватывает другое VPN-приложение. Нажмите «Подключиться» ещё раз — попробуем закрыть его "
            "автоматически.");
}

TEST_F(ConnectTest, EngineEventsDuringAQueuedOperationAreNotDrops) {
  make();
  test::run(state->startVpn());
  // The disconnect of the earlier tunnel stays pending until finishDisconnect, and the engine
  // publishes `disconnected` only then.
  engine->disconnectMode = ScriptedEngine::Mode::manual;
  // A reconnect: the queued disconnect of the earlier tunnel publishes
  // `disconnected` while the new attempt runs.
  spawn(state->startVpn());
  ASSERT_TRUE(test::spinUntil([&] { return engine->pendingDisconnects() == 1; }));
  engine->finishDisconnect();
  ASSERT_TRUE(settled());
  // 1.5 s is more than the 1.2 s drop recheck, so a disconnect event misread as a drop would have
  // shown by now.
  test::spinFor(1500);
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_FALSE(state->lastError);
}

TEST_F(ConnectTest, StateSyncRunsOnlyWhileConnected) {
  make();
  // A 20 ms interval makes several status syncs happen quickly while connected.
  AppStateTestAccess::timings(*state).syncIntervalMs = 20;
  test::run(state->startVpn());
  ASSERT_TRUE(test::spinUntil([&] { return engine->count("syncStatus") >= 3; }));
  test::run(state->stopVpn());
  int after = engine->count("syncStatus");
  // 150 ms is enough for several 20 ms syncs, but the count stays unchanged once stopped.
  test::spinFor(150);
  // ensureTunnelGone has not reached its first re-read yet (1.2 s).
  EXPECT_EQ(engine->count("syncStatus"), after);
}

TEST_F(ConnectTest, SelectingAnotherServerWhileConnectedReconnects) {
  make();
  test::run(state->startVpn());
  engine->calls.clear();
  // Selecting the server already in use leaves the tunnel alone.
  test::run(state->selectServer(kFrankfurt));  // the one in use: nothing happens
  EXPECT_THAT(engine->tunnelCalls(), IsEmpty());
  test::run(state->selectServer(kHelsinki));
  // Selecting another server while connected takes the tunnel down, connects to the new server,
  // and stores the choice in selected_server.
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("disconnect", "connect " + kHelsinki));
  EXPECT_EQ(state->connectedServer->url, kHelsinki);
  EXPECT_EQ(prefs->getString("selected_server"), kHelsinki);
  // Clearing the selection removes the preference, and the connection ends on the first candidate
  // again.
  test::run(state->selectServer(std::nullopt));
  EXPECT_FALSE(prefs->contains("selected_server"));
  EXPECT_EQ(state->connectedServer->url, kFrankfurt);
}

TEST_F(ConnectTest, ToggleConnectsWhenIdleAndStopsOtherwise) {
  make();
  test::run(state->toggleVpn());
  ASSERT_TRUE(settled());
  EXPECT_EQ(state->status, VpnStatus::connected);
  test::run(state->toggleVpn());
  EXPECT_EQ(state->status, VpnStatus::disconnected);
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("connect " + kFrankfurt, "disconnect"));
}

TEST_F(ConnectTest, ActiveServerIsTheConnectedOneOrTheFirstCandidate) {
  make();
  // Before a connect, activeServer follows selected_server if it is set, and otherwise the first
  // cached link.
  EXPECT_EQ(state->activeServer()->url, kFrankfurt);
  prefs->setString("selected_server", kHelsinki);
  EXPECT_EQ(state->activeServer()->url, kHelsinki);
  EXPECT_FALSE(state->autoServer());
  test::run(state->startVpn());
  prefs->setString("selected_server", kFrankfurt);
  // Once connected, activeServer stays the connected server, even when the preference changes
  // afterwards.
  EXPECT_EQ(state->activeServer()->url, kHelsinki);
}

// A disconnect that hangs holds neither the stop nor the queue beyond its
// limit; it runs on by itself.
TEST_F(ConnectTest, HangingDisconnectIsWaitedForOnlyUpToItsLimit) {
  make();
  test::run(state->startVpn());
  engine->disconnectMode = ScriptedEngine::Mode::manual;
  // The stop waits at most 100 ms for the hanging disconnect, then returns while it is still
  // pending.
  AppStateTestAccess::timings(*state).quietDisconnectMs = 100;
  test::run(state->stopVpn());
  EXPECT_EQ(state->status, VpnStatus::disconnected);
  EXPECT_EQ(engine->pendingDisconnects(), 1);

  engine->disconnectMode = ScriptedEngine::Mode::succeed;
  engine->calls.clear();
  test::run(state->startVpn());
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("disconnect", "connect " + kFrankfurt));
  // The next connect ran its own disconnect and connect, and the queue ended empty with the old
  // disconnect still unanswered.
  EXPECT_EQ(AppStateTestAccess::busy(*state), 0);
}

TEST_F(ConnectTest, AccountRefreshDuringAConnectLeavesTheConnectAlone) {
  make();
  engine->connectMode = ScriptedEngine::Mode::manual;
  spawn(state->startVpn());
  ASSERT_TRUE(test::spinUntil([&] { return engine->pendingConnects() == 1; }));
  // The API points at a port where nobody listens, so the refresh fails. It sets only lastError,
  // and the status stays `connecting`.
  test::run(state->refreshAccount());  // offline: only lastError changes
  EXPECT_EQ(state->status, VpnStatus::connecting);
  EXPECT_EQ(state->lastError, "Нет связи с сервером");
  engine->finishConnect();
  ASSERT_TRUE(settled());
  EXPECT_EQ(state->status, VpnStatus::connected);
  EXPECT_THAT(engine->tunnelCalls(), ElementsAre("connect " + kFrankfurt));
}

TEST_F(ConnectTest, StateCanGoAwayWhileAConnectWaits) {
  make();
  engine->connectMode = ScriptedEngine::Mode::manual;
  spawn(state->startVpn());
  ASSERT_TRUE(test::spinUntil([&] { return engine->pendingConnects() == 1; }));
  bool stopEnded = false;
  // Takes raw pointers so the coroutine does not depend on `state` after the reset below.
  // stopEnded records that the queued stop finished.
  auto stop = [](AppState* s, bool* ended) -> Task<void> {
    co_await s->stopVpn();  // waits in the queue behind the connect
    *ended = true;
  };
  spawn(stop(state.get(), &stopEnded));
  // The stop is still queued behind the unanswered connect when AppState and its engine are
  // destroyed.
  state.reset();  // the engine goes with it; the waiting work ends quietly
  EXPECT_TRUE(test::spinUntil([&] { return stopEnded; }));
  // Lets any remaining queued work run out before TearDown.
  test::spinFor(100);
}

}  // namespace
}  // namespace quorvel
