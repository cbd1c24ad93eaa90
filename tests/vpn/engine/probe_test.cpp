// The connectivity probe against loopback HTTP servers.
#include <gtest/gtest.h>

#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "vpn/connectivity_probe.h"

namespace quorvel {
namespace {

using test::CheckServer;

// Targets a loopback CheckServer by its real address and port. The ".localhost" host name lets a
// test check the Host header without any DNS.
ProbeTarget on(const CheckServer& s, std::string path = "/generate_204", std::string hostName = "check.localhost") {
  return {s.address(), s.port(), std::move(path), std::move(hostName)};
}

// `timeoutMs` is the probe's own bound, passed to probeInternet. `watchdogMs` only limits runTask,
// so a call with a large timeout and a smaller watchdog passes only if the probe returns early.
bool probe(std::vector<ProbeTarget> targets, std::optional<std::string> proxy = std::nullopt,
           unsigned timeoutMs = 2500, unsigned watchdogMs = 20000) {
  bool result = false;
  test::runTask(
      [](std::vector<ProbeTarget> t, std::optional<std::string> p, unsigned ms, bool* out) -> Task<void> {
        *out = co_await probeInternet(p, ms, std::move(t));
      }(std::move(targets), std::move(proxy), timeoutMs, &result),
      watchdogMs);
  return result;
}

// Pins the production targets: the order, the addresses, the paths, the shared host name of the
// first two, and port 80 for all three.
TEST(ConnectivityProbe, ProductionTargetsAreTheThreeCheckAddresses) {
  auto targets = defaultProbeTargets();
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].host, "1.1.1.1");
  EXPECT_EQ(targets[1].host, "1.0.0.1");
  EXPECT_EQ(targets[2].host, "17.253.144.10");
  EXPECT_EQ(targets[0].path, "/generate_204");
  EXPECT_EQ(targets[1].path, "/generate_204");
  EXPECT_EQ(targets[2].path, "/hotspot-detect.html");
  EXPECT_EQ(targets[0].hostName, targets[1].hostName);
  EXPECT_EQ(targets[2].hostName, "captive.apple.com");
  for (auto& t : targets) EXPECT_EQ(t.port, 80);
}

// Only 200 and 204 count; redirects and errors do not.
struct StatusCase {
  int status;
  bool expected;
};
// Parameterised over the HTTP status that all three servers return.
class ProbeStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ProbeStatus, OnlySuccessCodesCount) {
  CheckServer a("127.0.0.1", GetParam().status);
  CheckServer b("127.0.0.1", GetParam().status);
  CheckServer c("127.0.0.1", GetParam().status);
  EXPECT_EQ(probe({on(a), on(b), on(c)}), GetParam().expected);
  // One request on `a` shows that a 3xx answer was not followed; `b` and `c` behave the same way
  // because they share the status.
  EXPECT_EQ(a.requests().size(), 1u) << "a redirect must not be followed";
}

INSTANTIATE_TEST_SUITE_P(Codes, ProbeStatus,
                         ::testing::Values(StatusCase{204, true}, StatusCase{200, true}, StatusCase{301, false},
                                           StatusCase{302, false}, StatusCase{404, false}, StatusCase{503, false}));

// Behind a captive portal the check address redirects to a login page that
// answers 200: that is no internet.
TEST(ConnectivityProbe, ARedirectToAPageThatAnswersIsStillAFailure) {
  // Fresh servers for each redirect code; SCOPED_TRACE tags any failure with the code being tried.
  for (int code : {301, 302, 307}) {
    SCOPED_TRACE(code);
    CheckServer portal("127.0.0.1", 200);
    CheckServer check("127.0.0.1", code);
    // The Location header points at a portal that answers 200. The probe must still fail, and the
    // portal's empty request list shows it was never contacted.
    check.setRedirect("http://127.0.0.1:" + std::to_string(portal.port()) + "/login");
    EXPECT_FALSE(probe({on(check)}));
    EXPECT_EQ(check.requests().size(), 1u);
    EXPECT_TRUE(portal.requests().empty()) << "the probe sends exactly one request";
  }
}

TEST(ConnectivityProbe, OneSuccessWinsWithoutWaitingForHangingTargets) {
  // Only `good` answers; the other two accept the request and never reply.
  CheckServer hangA, good, hangB;
  hangA.setHang(true);
  hangB.setHang(true);
  // The overall bound is far beyond the watchdog: only an early answer passes.
  EXPECT_TRUE(probe({on(hangA), on(good), on(hangB)}, std::nullopt, 60000, 10000));
  EXPECT_EQ(good.requests().size(), 1u);
}

TEST(ConnectivityProbe, AllRefusedAnswersFalseBeforeTheLimit) {
  std::vector<ProbeTarget> refused;
  // Each target uses a free port with nothing listening, so every connect is refused. The probe
  // must settle false well inside the 10 s watchdog although its own limit is 60 s.
  for (int i = 0; i < 3; ++i) refused.push_back({"127.0.0.1", test::freePort(), "/generate_204", "x.localhost"});
  EXPECT_FALSE(probe(refused, std::nullopt, 60000, 10000));
}

TEST(ConnectivityProbe, HangingTargetsGiveFalseAtTheSharedBound) {
  CheckServer a, b, c;
  for (auto* s : {&a, &b, &c}) s->setHang(true);
  // With a 300 ms shared bound and three silent servers, the result is false. The total of three
  // requests shows that every target was asked.
  EXPECT_FALSE(probe({on(a), on(b), on(c)}, std::nullopt, 300));
  // All three were asked at once, not one after another.
  EXPECT_EQ(a.requests().size() + b.requests().size() + c.requests().size(), 3u);
}

TEST(ConnectivityProbe, DirectRequestNamesTheAddressAndSendsTheHostHeader) {
  CheckServer target;
  EXPECT_TRUE(probe({on(target, "/generate_204", "check.localhost")}));
  ASSERT_EQ(target.requests().size(), 1u);
  // A direct request uses origin form (path only) on the connection to the address, and carries
  // the host name only in the Host header.
  EXPECT_EQ(target.requests()[0].requestLine, "GET /generate_204 HTTP/1.1");
  EXPECT_EQ(target.requests()[0].host, "check.localhost");
}

TEST(ConnectivityProbe, ThroughAProxyTheRequestLineNamesTheHostName) {
  // The check server stands in for the proxy: it sees what a proxy sees.
  CheckServer proxy;
  ProbeTarget t{"127.0.0.1", 8080, "/hotspot-detect.html", "captive.localhost"};
  EXPECT_TRUE(probe({t}, "127.0.0.1:" + std::to_string(proxy.port())));
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].requestLine, "GET http://captive.localhost:8080/hotspot-detect.html HTTP/1.1");
  EXPECT_EQ(proxy.requests()[0].host, "captive.localhost");
}

TEST(ConnectivityProbe, AProxyThatRefusesGivesFalse) {
  CheckServer target;
  // A proxy port with no listener gives false, and the target is never reached directly as a
  // fallback.
  EXPECT_FALSE(probe({on(target)}, "127.0.0.1:" + std::to_string(test::freePort())));
  EXPECT_TRUE(target.requests().empty());
}

TEST(ConnectivityProbe, HangingConnectionsAreClosedAfterTheAnswer) {
  CheckServer hang, good;
  hang.setHang(true);
  EXPECT_TRUE(probe({on(hang), on(good)}));
  // The server side of the held connection sees the client go away.
  ASSERT_EQ(hang.requests().size(), 1u);
  // After the good answer, the connection held by the hanging server must be closed by the probe
  // within 5 s.
  EXPECT_TRUE(test::spinUntil([&] { return hang.closedByPeer() == 1; }, 5000));
}

}  // namespace
}  // namespace quorvel
