// The local backend starts, answers on every mirror domain with a certificate
// its CA vouches for, and its control endpoints work. The full behaviour of
// the backend is tested beside its sources (test_devserver).
#include <gtest/gtest.h>

#include "support/devserver_process.h"

namespace quorvel::test {
namespace {

// tokenFor gives a token without the code exchange. The base URL names api.m1.localhost, and the
// same token is accepted on all three mirror hosts.
TEST(DevServerSmoke, SignsInAndAnswersOnEveryMirror) {
  DevServer server;
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(server.baseUrl(), "https://api.m1.localhost:" + std::to_string(server.port()));

  std::string token = server.tokenFor("user@quorvel.test");
  ASSERT_FALSE(token.empty());
  for (const char* host : {"api.m1.localhost", "api.m2.localhost", "api.m3.localhost"}) {
    auto r = server.request("GET", host, "/me", "", {{"Authorization", "Bearer " + token}});
    ASSERT_EQ(r.status, 200) << host << ": " << r.body;
    EXPECT_EQ(r.json().at("email"), "user@quorvel.test");
    EXPECT_EQ(r.json().at("status"), "active");
  }
}

TEST(DevServerSmoke, FaultSwitchAndRequestLog) {
  DevServer server;
  // The fault applies to m2 alone; m1 still answers 200.
  server.setFault("m2.localhost", "status451");
  EXPECT_EQ(server.request("GET", "api.m2.localhost", "/announcements/current").status, 451);
  EXPECT_EQ(server.request("GET", "api.m1.localhost", "/announcements/current").status, 200);
  server.resetFaults();
  EXPECT_EQ(server.request("GET", "api.m2.localhost", "/announcements/current").status, 200);

  // Both m2 requests are logged, the faulted 451 and the one after resetFaults, so a fault does
  // not stop logging.
  auto seen = server.requests("m2.localhost").at("requests");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].at("path"), "/announcements/current");
  server.clearRequests();
  EXPECT_TRUE(server.requests("m2.localhost").at("requests").empty());
}

TEST(DevServerSmoke, SignInCodeReachesTheControlEndpoint) {
  DevServer server;
  EXPECT_EQ(server.lastCode("someone@quorvel.test"), "");
  nlohmann::json body = {{"email", "someone@quorvel.test"}};
  // api posts straight to the backend. The code for an email exists only after request-code and is
  // six decimal digits.
  ASSERT_EQ(server.api("POST", "/auth/request-code", "", &body).status, 200);
  std::string code = server.lastCode("someone@quorvel.test");
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
