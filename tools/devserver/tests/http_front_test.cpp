// The HTTPS front: certificate names, host routing, fault switches, the
// request log, the control endpoints and malformed requests.
#include <gtest/gtest.h>

#include <stdexcept>

#include "devserver_fixture.h"

namespace quorvel::devserver::test {
namespace {

// The empty subclass only gives these tests their own suite name; they still share the one server
// and the fault reset after each test.
class HttpFront : public SharedServer {};

// Every name of the certificate verifies against the CA the ready line names.
TEST_F(HttpFront, CertificateCoversEveryHostName) {
  // The list covers the api. name and the site name of all three mirrors, plus bare localhost and
  // the loopback address, so a name missing from the certificate shows up as the failing host.
  for (const char* host : {"api.m1.localhost", "api.m2.localhost", "api.m3.localhost", "m1.localhost", "m2.localhost",
                           "m3.localhost", "localhost", "127.0.0.1"}) {
    // SCOPED_TRACE tags any failure with the host, because the loop reuses one assertion for all
    // eight names.
    SCOPED_TRACE(host);
    // A TLS failure would throw; any HTTP status means the handshake held.
    EXPECT_NO_THROW(srv().request("GET", host, "/app-version.json"));
  }
}

// Each case pairs a host with a path: api. hosts answer API paths and 404 on site files, site
// hosts do the reverse, and bare localhost answers both kinds.
TEST_F(HttpFront, ApiAndSiteAreChosenByHost) {
  struct Case {
    const char* host;
    const char* path;
    int status;
  };
  const Case cases[] = {
      {"api.m1.localhost", "/announcements/current", 200}, {"m1.localhost", "/announcements/current", 404},
      {"m2.localhost", "/app-version.json", 200},           {"api.m2.localhost", "/app-version.json", 404},
      {"m3.localhost", "/", 200},                           {"localhost", "/announcements/current", 200},
      {"localhost", "/app-version.json", 200},              {"api.m1.localhost", "/no/such/path", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + c.path);
    auto r = srv().request("GET", c.host, c.path);
    EXPECT_EQ(r.status, c.status);
    // Every 404 here, whether it comes from the wrong host or from an unknown path, must carry the
    // same JSON detail sentence.
    if (r.status == 404) {
      EXPECT_EQ(detailOf(r), "Не найдено");
    }
  }
}

// /me exists but does not take PUT, so the answer is 405 rather than 404, and the body is still
// JSON with a non-empty detail.
TEST_F(HttpFront, WrongMethodIs405WithDetail) {
  auto r = srv().request("PUT", "api.m1.localhost", "/me");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_FALSE(detailOf(r).empty());
}

// What each switch makes a domain answer; the other domains stay healthy.
TEST_F(HttpFront, FaultSwitchesAnswerAsTheirNameSays) {
  struct Case {
    const char* fault;
    int status;
    const char* contentType;  // prefix
    const char* bodyPart;
  };
  // Each fault is checked by status, content-type prefix and a body fragment; badjson keeps status
  // 200, so only the body shows that anything is wrong.
  const Case cases[] = {
      {"status451", 451, "text/html", "<html"},
      {"status522", 522, "text/html", "522"},
      {"html403", 403, "text/html", "403"},
      {"json403", 403, "application/json", "\"detail\""},
      {"badjson", 200, "application/json", "{"},
      {"error500", 500, "application/json", "{"},
      {"error500detail", 500, "application/json", "Сервис на обслуживании"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Setting a fault on m2.localhost replaces the previous case's fault, so the cases need no
    // reset between them.
    srv().setFault("m2.localhost", c.fault);
    // A fault is set per domain, so both the api. host and the site host of m2 must show it.
    for (const char* host : {"api.m2.localhost", "m2.localhost"}) {
      auto r = srv().request("GET", host, "/app-version.json");
      EXPECT_EQ(r.status, c.status) << host;
      // rfind from position 0 returns 0 only when the header starts with the prefix, so a suffix
      // such as "; charset=utf-8" still passes.
      EXPECT_EQ(r.header("content-type").rfind(c.contentType, 0), 0u) << r.header("content-type");
      EXPECT_NE(r.body.find(c.bodyPart), std::string::npos) << r.body;
    }
    EXPECT_EQ(srv().request("GET", "m1.localhost", "/app-version.json").status, 200);
    EXPECT_EQ(srv().request("GET", "m3.localhost", "/app-version.json").status, 200);
  }
}

TEST_F(HttpFront, BadJsonBodyIsNotJson) {
  srv().setFault("m1.localhost", "badjson");
  auto r = srv().request("GET", "api.m1.localhost", "/announcements/current");
  EXPECT_EQ(r.status, 200);
  // Parsing the body must throw nlohmann's parse_error, which shows the body is not JSON despite
  // the 200 status.
  EXPECT_THROW(r.json(), nlohmann::json::parse_error);
}

// Both faults answer 500; only error500detail puts a detail field in the JSON body.
TEST_F(HttpFront, ErrorDetailTexts) {
  srv().setFault("m3.localhost", "error500detail");
  EXPECT_EQ(detailOf(srv().request("GET", "api.m3.localhost", "/me")), "Сервис на обслуживании");
  srv().setFault("m3.localhost", "error500");
  EXPECT_FALSE(srv().request("GET", "api.m3.localhost", "/me").json().contains("detail"));
}

// The unauthorized fault on m1 answers 401 only when a bearer token is sent; the tokenless
// announcements call still gets 200.
TEST_F(HttpFront, UnauthorizedOnlyForRequestsWithAToken) {
  std::string token = srv().tokenFor("user@quorvel.test");
  srv().setFault("m1.localhost", "unauthorized");
  auto withToken = get("/me", token);
  EXPECT_EQ(withToken.status, 401);
  EXPECT_EQ(detailOf(withToken), "Не авторизован");
  EXPECT_EQ(get("/announcements/current").status, 200);
  // The same token still works on another mirror.
  auto other = srv().request("GET", "api.m2.localhost", "/me", "", {{"Authorization", "Bearer " + token}});
  EXPECT_EQ(other.status, 200);
}

// Neither fault produces an HTTP response, so request must throw runtime_error in both cases
// rather than return a status.
TEST_F(HttpFront, ResetClosesWithoutAnAnswerAndHangNeverAnswers) {
  srv().setFault("m2.localhost", "reset");
  EXPECT_THROW(srv().request("GET", "api.m2.localhost", "/me", "", {}, 5), std::runtime_error);
  srv().setFault("m2.localhost", "hang");
  EXPECT_THROW(srv().request("GET", "m2.localhost", "/app-version.json", "", {}, 1), std::runtime_error);
  // A hung domain does not block the others.
  EXPECT_EQ(srv().request("GET", "m1.localhost", "/app-version.json").status, 200);
  // "none" clears the fault of one domain only, unlike resetFaults, which clears all of them.
  srv().setFault("m2.localhost", "none");
  EXPECT_EQ(srv().request("GET", "m2.localhost", "/app-version.json").status, 200);
}

// TearDown also calls resetFaults; here it is called directly to check that one call clears faults
// on two domains at once.
TEST_F(HttpFront, ResetEndpointClearsEveryFault) {
  srv().setFault("m1.localhost", "status451");
  srv().setFault("m3.localhost", "status522");
  srv().resetFaults();
  EXPECT_EQ(srv().request("GET", "m1.localhost", "/app-version.json").status, 200);
  EXPECT_EQ(srv().request("GET", "m3.localhost", "/app-version.json").status, 200);
}

// Control requests go to bare localhost, and each bad body (unknown domain, unknown fault name,
// unparsable JSON) must get 400.
TEST_F(HttpFront, ControlEndpointsRejectUnknownDomainsAndFaults) {
  Json unknownDomain = {{"domain", "example.com"}, {"fault", "hang"}};
  EXPECT_EQ(srv().request("POST", "localhost", "/__dev/fault", unknownDomain.dump()).status, 400);
  Json unknownFault = {{"domain", "m1.localhost"}, {"fault", "melt"}};
  EXPECT_EQ(srv().request("POST", "localhost", "/__dev/fault", unknownFault.dump()).status, 400);
  EXPECT_EQ(srv().request("POST", "localhost", "/__dev/fault", "{broken").status, 400);
  // Faults never reach the control endpoints.
  srv().setFault("m1.localhost", "hang");
  // m1 is set to hang, yet this returns 404 at once: /__dev/code is not served on a mirror host,
  // and the hang does not delay that answer.
  EXPECT_EQ(srv().request("GET", "m1.localhost", "/__dev/code?email=x@quorvel.test").status, 404);
}

TEST_F(HttpFront, RequestLogKeepsMethodPathQueryAndHeadersPerDomain) {
  // The shared server keeps logging the requests of earlier tests, so the log is cleared first to
  // make the counts below exact.
  srv().clearRequests();
  // The query holds a percent-encoded space and ampersand; the log must keep it raw and separate
  // from the path.
  srv().request("GET", "api.m3.localhost", "/admin/users?q=a%20b%26c", "",
                {{"X-Device-Id", "0123abcd"}, {"X-App-Platform", "linux"}});
  srv().request("GET", "m3.localhost", "/app-version.json");
  srv().request("GET", "api.m1.localhost", "/announcements/current");
  // The log is keyed by mirror domain: requests to api.m3 and to m3 both fall under m3.localhost,
  // in the order they were sent.
  auto seen = srv().requests("m3.localhost").at("requests");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].at("method"), "GET");
  EXPECT_EQ(seen[0].at("path"), "/admin/users");
  EXPECT_EQ(seen[0].at("query"), "q=a%20b%26c");
  EXPECT_EQ(seen[0].at("headers").at("X-Device-Id"), "0123abcd");
  EXPECT_EQ(seen[0].at("headers").at("X-App-Platform"), "linux");
  EXPECT_EQ(seen[1].at("path"), "/app-version.json");
  // m1 got exactly one request and m2 none, so no entry leaks into another domain's log.
  EXPECT_EQ(srv().requests("m1.localhost").at("requests").size(), 1u);
  EXPECT_TRUE(srv().requests("m2.localhost").at("requests").empty());
  srv().clearRequests();
  EXPECT_TRUE(srv().requests("m3.localhost").at("requests").empty());
}

// Malformed requests end as a 4xx with a detail sentence, and the server
// keeps serving afterwards.
TEST_F(HttpFront, MalformedRequestsGetA4xxDetail) {
  // Each token is fetched once and referenced by pointer in the cases; nullptr means no
  // Authorization header is sent.
  std::string user = srv().tokenFor("user@quorvel.test");
  std::string staff = srv().tokenFor("staff@quorvel.test");
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    const std::string* token;
    int status;
  };
  // 400 is expected where a body or path part cannot be parsed (bad JSON, a non-object, a
  // non-numeric, negative or overflowing id, a missing or bad query); 422 where the JSON is well
  // formed but a field is missing, of the wrong type or empty; the extend case expects 404.
  const Case cases[] = {
      {"POST", "/auth/request-code", "{not json", nullptr, 400},
      {"POST", "/auth/request-code", "[1,2]", nullptr, 400},
      {"POST", "/auth/request-code", "{}", nullptr, 422},
      {"POST", "/auth/request-code", R"({"email": 5})", nullptr, 422},
      {"POST", "/auth/request-code", R"({"email": "no-at-sign"})", nullptr, 422},
      {"POST", "/auth/verify-code", R"({"email": "user@quorvel.test"})", nullptr, 422},
      {"POST", "/auth/verify-code", R"({"email": "user@quorvel.test", "code": 123456})", nullptr, 422},
      {"GET", "/support/tickets/abc", "", &user, 400},
      {"GET", "/support/tickets/-1", "", &user, 400},
      {"GET", "/support/tickets/99999999999999999999", "", &user, 400},
      {"POST", "/support/tickets", R"({"subject": "x"})", &user, 422},
      {"POST", "/support/tickets", R"({"subject": "x", "text": "y", "diagnostics": [1]})", &user, 422},
      {"POST", "/support/tickets", R"({"subject": "x", "text": "", "image": "%%%"})", &user, 422},
      {"POST", "/corp/wards/x/status", R"({"active": true})", &user, 400},
      {"POST", "/admin/users/1/extend", R"({"days": "7"})", &staff, 404},
      {"GET", "/admin/charts?days=abc", "", &staff, 400},
      {"GET", "/admin/charts", "", &staff, 400},
      {"GET", "/admin/installs?days=0", "", &staff, 400},
      {"GET", "/admin/support/tickets?status=weird&q=", "", &staff, 400},
      {"POST", "/admin/announcement", R"({"title": " ", "body": "b", "push": false})", &staff, 422},
      {"POST", "/admin/announcement", R"({"title": "t", "body": "b", "push": "yes"})", &staff, 422},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
    // Content-Type is sent on every case, even GETs with an empty body.
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json"}};
    if (c.token) headers.emplace_back("Authorization", "Bearer " + *c.token);
    auto r = srv().request(c.method, "api.m1.localhost", c.path, c.body, headers);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(detailOf(r).empty());
  }
  // The user token still works after all these errors, which shows the server keeps serving.
  EXPECT_EQ(get("/me", user).status, 200);
}

TEST_F(HttpFront, OversizedAndUnsizedBodiesAreRefusedBeforeReading) {
  // A 70 KiB body is sent in full and must be refused with 413 and the fixed detail text.
  std::string big(70 * 1024, 'x');
  auto tooBig = srv().request("POST", "api.m1.localhost", "/auth/request-code", big);
  EXPECT_EQ(tooBig.status, 413);
  EXPECT_EQ(detailOf(tooBig), "Слишком большой запрос");
  // The header announces 900000000 bytes while only two are sent, so the 413 must come from the
  // header alone, without waiting for the announced bytes.
  auto announced = srv().request("POST", "api.m1.localhost", "/auth/request-code", "{}",
                                 {{"Content-Length", "900000000"}});
  EXPECT_EQ(announced.status, 413);
  // A chunked body without Content-Length must get 411.
  auto chunked = srv().request("POST", "api.m1.localhost", "/auth/request-code", "2\r\n{}\r\n0\r\n\r\n",
                               {{"Transfer-Encoding", "chunked"}});
  EXPECT_EQ(chunked.status, 411);
  EXPECT_EQ(get("/announcements/current").status, 200);
}

}  // namespace
}  // namespace quorvel::devserver::test
