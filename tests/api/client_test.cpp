// The real ApiClient over HTTPS against the local backend: sign-in, headers,
// failover through the fault switches, the user-facing error sentences, and
// sign-out without a network.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <regex>

#include "api/client.h"
#include "api/endpoints.h"
#include "api_fixture.h"
#include "runtime/async.h"

namespace quorvel {
namespace {

using nlohmann::json;
using test::ApiFixture;

// Header names are matched case-insensitively, as HTTP treats them. A missing header yields the
// marker "<absent>", so a test asserts absence with the same equality check it uses for a value.
std::string headerOf(const json& request, const std::string& name) {
  for (const auto& [k, v] : request["headers"].items()) {
    if (g_ascii_strcasecmp(k.c_str(), name.c_str()) == 0) return v.get<std::string>();
  }
  return "<absent>";
}

// A loopback port with nothing listening on it.
int closedPort() {
  // Asks the system for any free port, then closes the listener, so nothing listens on that port
  // when the number is returned.
  GSocketListener* l = g_socket_listener_new();
  guint16 port = g_socket_listener_add_any_inet_port(l, nullptr, nullptr);
  g_socket_listener_close(l);
  g_object_unref(l);
  return port;
}

// Checks that the failure is an ApiException with exactly this status and detail, and that textOf
// and userText both give the bare detail with no prefix. Compare the "Exception: " prefix that
// connection failures carry below. Any other std::exception is reported with its text rather than
// escaping the test.
void expectApiException(std::exception_ptr error, int status, const std::string& detail) {
  // ASSERT_TRUE returns only from this helper, so the caller's later checks still run.
  ASSERT_TRUE(error) << "no failure";
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    EXPECT_EQ(e.statusCode(), status);
    EXPECT_EQ(e.detail(), detail);
    EXPECT_EQ(textOf(e), detail);
    EXPECT_EQ(userText(e), detail);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an ApiException: " << textOf(e);
  }
}

// How one answer of the JSON API becomes a result or an ApiException.
TEST(ApiAnswers, StatusAndBodyDecideTheResult) {
  // On success an object comes back as it is, and any other JSON value (an array, null) is wrapped
  // under "result", so the caller always gets an object. A 201 is a success as well as a 200.
  EXPECT_EQ(ApiClient::readAnswer(200, R"({"a":1})"), json({{"a", 1}}));
  EXPECT_EQ(ApiClient::readAnswer(200, "[1,2]"), json({{"result", {1, 2}}}));
  EXPECT_EQ(ApiClient::readAnswer(201, "null"), json({{"result", nullptr}}));
  // Expected for every body that does not decode, whatever the status, including 200.
  const std::string unreadable = "Сервер временно недоступен — попробуйте через минуту";
  struct Case {
    int status;
    std::string body;
    std::string detail;
  };
  // A non-empty string detail passes through unchanged. A missing or empty detail becomes the
  // generic sentence carrying the status (500, 401). An object detail is kept as its compact JSON
  // text. In the last case the escape and carriage-return characters are removed while the
  // printable "[31m" stays.
  const Case cases[] = {
      {409, R"({"detail":"Такой email уже есть"})", "Такой email уже есть"},
      {500, R"({"error":"x"})", "Ошибка сервера (500)"},
      {400, R"({"detail":{"field":"email"}})", R"({"field":"email"})"},
      {401, R"({"detail":""})", "Ошибка сервера (401)"},
      {502, "<html>bad gateway</html>", unreadable},
      // Numbers beyond a double once escaped as the library's English text.
      {200, R"({"expire":1e400})", unreadable},
      {401, R"({"detail":"x","n":-1e400})", unreadable},
      // Terminal escapes and fake log lines never reach a label.
      {403, "{\"detail\":\"Нет\\u001b[31m доступа\\r\"}", "Нет[31m доступа"},
  };
  // Every case must throw. Reaching ADD_FAILURE means readAnswer returned a value for a failing
  // answer.
  for (const auto& c : cases) {
    try {
      (void)ApiClient::readAnswer(c.status, c.body);
      ADD_FAILURE() << c.body;
    } catch (const ApiException& e) {
      EXPECT_EQ(e.statusCode(), c.status);
      EXPECT_EQ(e.detail(), c.detail) << c.body;
    }
  }
}

// 4 << 20 is 4 MiB of 'w'. Only the first 300 characters survive, followed by an ellipsis, and
// userText shows that same cut text.
TEST(ApiAnswers, AHugeDetailIsCutToWhatALabelHolds) {
  std::string huge(4 << 20, 'w');
  try {
    (void)ApiClient::readAnswer(401, json{{"detail", huge}}.dump());
    ADD_FAILURE();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.detail(), std::string(300, 'w') + "…");
    EXPECT_EQ(userText(e), e.detail());
  }
  // Lines are limited as well: four lines become the first three, with the ellipsis appended to
  // the third.
  try {
    (void)ApiClient::readAnswer(400, json{{"detail", "один\nдва\nтри\nчетыре"}}.dump());
    ADD_FAILURE();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.detail(), "один\nдва\nтри…");
  }
}

// Adds nothing to the fixture. Each test gets a new client and preference store, and the backend's
// faults and request log are cleared in SetUp.
class ApiClientTest : public ApiFixture {};

// Runs the full sign-in: request a code, read it from the backend's control endpoint, verify it. A
// token exists only after verification, and /me also writes the account to me_cache for later
// offline reads.
TEST_F(ApiClientTest, SignInWithTheMailedCodeStoresTheTokenAndReadsTheAccount) {
  await(api->requestCode("user@quorvel.test"));
  std::string code = server->lastCode("user@quorvel.test");
  // A six-character code shows that the verify step below uses a real code the backend issued.
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(api->token(), std::nullopt);
  await(api->verifyCode("user@quorvel.test", code));
  ASSERT_TRUE(api->token());
  EXPECT_EQ(prefs->getString("auth_token"), api->token());

  Account me = await(api->me());
  EXPECT_EQ(me.email, "user@quorvel.test");
  EXPECT_TRUE(me.isActive());
  EXPECT_FALSE(me.subscriptionUrl.empty());
  ASSERT_TRUE(prefs->getString("me_cache"));
  auto cached = api->cachedMe();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->email, me.email);
  EXPECT_EQ(cached->subscriptionUrl, me.subscriptionUrl);

  // A client opened later on the same store is signed in from the start.
  reopenClient();
  // The new client finds the token in the preference store, with no sign-in of its own.
  EXPECT_EQ(api->token(), prefs->getString("auth_token"));
}

TEST_F(ApiClientTest, AWrongCodeIsTheBackendsSentenceAndStoresNothing) {
  await(api->requestCode("user@quorvel.test"));
  // A seven-character code can never equal the six-character code that was issued, so the backend
  // refuses it with its own sentence.
  auto error = failureOf(api->verifyCode("user@quorvel.test", "000000x"));
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    EXPECT_GE(e.statusCode(), 400);
    EXPECT_FALSE(e.detail().empty());
    EXPECT_EQ(userText(e), e.detail());
  }
  EXPECT_EQ(api->token(), std::nullopt);
  EXPECT_FALSE(prefs->contains("auth_token"));
}

TEST_F(ApiClientTest, AnUnreadableSignInAnswerStoresNoToken) {
  await(api->requestCode("user@quorvel.test"));
  std::string code = server->lastCode("user@quorvel.test");
  // badjson makes m1 answer 200 with a body that is not JSON. The sign-in must fail on it rather
  // than save anything.
  server->setFault("m1.localhost", "badjson");
  expectApiException(failureOf(api->verifyCode("user@quorvel.test", code)), 200,
                     "Сервер временно недоступен — попробуйте через минуту");
  EXPECT_EQ(api->token(), std::nullopt);
  EXPECT_FALSE(prefs->contains("auth_token"));
}

TEST_F(ApiClientTest, EveryRequestCarriesTheDeviceHeaders) {
  // setAppVersion is static and so shared by every client. It is cleared right after the request,
  // so later tests send no X-App-Version header, as the request-code test expects.
  ApiClient::setAppVersion("2.5.0");
  signIn("user@quorvel.test");
  reopenClient();
  (void)await(api->me());
  ApiClient::setAppVersion("");
  auto requests = seen("m1.localhost", "/me");
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(headerOf(r, "Content-Type"), "application/json");
  EXPECT_EQ(headerOf(r, "Authorization"), "Bearer " + *api->token());
  std::string id = headerOf(r, "X-Device-Id");
  // The device id is 32 lowercase hex characters. The same value is reported by deviceId() and
  // kept in prefs under device_id.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  EXPECT_EQ(id, api->deviceId());
  EXPECT_EQ(prefs->getString("device_id"), id);
  EXPECT_EQ(headerOf(r, "X-Device-Name"), "Linux");
  EXPECT_EQ(headerOf(r, "X-App-Platform"), "linux");
  EXPECT_EQ(headerOf(r, "X-App-Version"), "2.5.0");
  // X-Device-Model carries the cleaned OS version text, which here is non-empty and at most 80
  // bytes.
  std::string model = headerOf(r, "X-Device-Model");
  EXPECT_EQ(model, ApiClient::cleanOsVersion(ApiClient::osVersion()));
  EXPECT_FALSE(model.empty());
  EXPECT_LE(model.size(), 80u);
}

// Before sign-in the Authorization header is left out entirely rather than sent empty. The device
// id is sent from the first request on.
TEST_F(ApiClientTest, WithoutATokenThereIsNoAuthorizationHeaderAtAll) {
  await(api->requestCode("user@quorvel.test"));
  auto requests = seen("m1.localhost", "/auth/request-code");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(headerOf(requests[0], "Authorization"), "<absent>");
  EXPECT_EQ(headerOf(requests[0], "X-App-Version"), "<absent>");  // no version recorded
  EXPECT_NE(headerOf(requests[0], "X-Device-Id"), "<absent>");
}

// The id is made once per preference store and read back by every later client on that store. A
// client on a separate store gets a different id, and logout leaves it in place.
TEST_F(ApiClientTest, TheDeviceIdentityIsRandomAndKeptForGood) {
  std::string first = api->deviceId();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(api->deviceId(), first);
  reopenClient();
  EXPECT_EQ(api->deviceId(), first);
  test::TempDir other;
  PrefStore otherPrefs(other.file("p.json"));
  ApiClient otherClient(otherPrefs);
  EXPECT_NE(otherClient.deviceId(), first);
  // Signing out keeps it.
  signIn("user@quorvel.test");
  reopenClient();
  await(api->logout());
  EXPECT_EQ(api->deviceId(), first);
}

// Only printable ASCII survives. Tab, newline, DEL and the Cyrillic bytes go, which leaves "6.1~".
// The result is then cut to 80 bytes.
TEST(OsVersionText, OnlyPrintableAsciiAndAtMost80Characters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Linux 6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1", "Linux 6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1"},
      {"Линукс\t6.1\n\x7F~", "6.1~"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ApiClient::cleanOsVersion(in), out);
  std::string longText;
  // Dropped characters do not count toward the limit: all 120 bytes of é vanish, so the result is
  // the first 80 letters, starting "abc".
  for (int i = 0; i < 60; ++i) longText += "é";  // 120 bytes, none printable ASCII
  for (int i = 0; i < 120; ++i) longText += char('a' + i % 26);
  auto cleaned = ApiClient::cleanOsVersion(longText);
  EXPECT_EQ(cleaned.size(), 80u);
  EXPECT_EQ(cleaned.substr(0, 3), "abc");
}

// ---- failover on the wire ----

TEST_F(ApiClientTest, BlockedFirstDomainFallsThroughAndTheNextOneIsRemembered) {
  // Each of these faults reads as a block: a 451 or 522 status, an HTML 403 page, a reset
  // connection. Each one sends the client on to m2, whose name is saved under api_domain.
  for (const std::string fault : {"status451", "status522", "html403", "reset"}) {
    SCOPED_TRACE(fault);
    // Clearing the saved domain and reopening makes every round start on m1. The second reopen
    // after signIn picks up the token.
    prefs->remove("api_domain");
    reopenClient();
    server->resetFaults();
    server->clearRequests();
    server->setFault("m1.localhost", fault);
    signIn("user@quorvel.test");
    reopenClient();
    Account me = await(api->me());
    EXPECT_EQ(me.email, "user@quorvel.test");
    EXPECT_EQ(endpoints().domain(), "m2.localhost");
    EXPECT_EQ(prefs->getString("api_domain"), "m2.localhost");
    EXPECT_EQ(seen("m2.localhost", "/me").size(), 1u);

    // The next request starts on the remembered domain.
    server->clearRequests();
    (void)await(api->referral());
    // With m2 saved, the next call goes straight to m2, and m1 sees nothing.
    EXPECT_EQ(seen("m1.localhost", "/me/referral").size(), 0u);
    EXPECT_EQ(seen("m2.localhost", "/me/referral").size(), 1u);
  }
}

// With m2 remembered, the order is m2, then the primary m1, then m3. Each is tried once, and m3,
// the one that answered, becomes the saved domain.
TEST_F(ApiClientTest, WithTheSecondRememberedTheOrderIsSecondPrimaryThird) {
  prefs->setString("api_domain", "m2.localhost");
  server->setFault("m2.localhost", "status451");
  server->setFault("m1.localhost", "html403");
  signIn("user@quorvel.test");
  reopenClient();
  (void)await(api->me());
  EXPECT_EQ(seen("m2.localhost", "/me").size(), 1u);
  EXPECT_EQ(seen("m1.localhost", "/me").size(), 1u);
  EXPECT_EQ(seen("m3.localhost", "/me").size(), 1u);
  EXPECT_EQ(prefs->getString("api_domain"), "m3.localhost");
}

// A saved domain outside the configured mirror list is ignored, so the request starts on m1.
TEST_F(ApiClientTest, ARemeberedForeignDomainIsIgnored) {
  prefs->setString("api_domain", "evil.localhost");
  signIn("user@quorvel.test");
  reopenClient();
  (void)await(api->me());
  EXPECT_EQ(seen("m1.localhost", "/me").size(), 1u);
}


// The service's own answers are never passed over to another domain.
TEST_F(ApiClientTest, AnswersOfTheServiceBecomeTheirSentences) {
  struct Case {
    std::string fault;
    int status;
    std::string detail;
  };
  // These are the service's own answers with a JSON body, or a 200 that does not decode. A JSON
  // 403 is an answer, while the HTML 403 above is a block, so no request goes to m2 and the domain
  // stays m1.
  const Case cases[] = {
      {"json403", 403, "Доступ запрещён"},
      {"badjson", 200, "Сервер временно недоступен — попробуйте через минуту"},
      {"error500", 500, "Ошибка сервера (500)"},
      {"error500detail", 500, "Сервис на обслуживании"},
      {"unauthorized", 401, "Не авторизован"},
  };
  signIn("user@quorvel.test");
  reopenClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    server->resetFaults();
    server->clearRequests();
    server->setFault("m1.localhost", c.fault);
    // The cache is seeded before each call, so the email check below proves the failed /me neither
    // replaced nor removed it.
    prefs->setString("me_cache", R"({"status":"active","subscription_url":"s","email":"old@x"})");
    expectApiException(failureOf(api->me()), c.status, c.detail);
    EXPECT_EQ(seen("m2.localhost", "/me").size(), 0u);
    EXPECT_EQ(endpoints().domain(), "m1.localhost");
    // A failed /me leaves the offline account as it was.
    EXPECT_EQ(api->cachedMe()->email, "old@x");
  }
}

TEST_F(ApiClientTest, BlockedOrUnreachableEverywhereIsNoConnection) {
  // When every mirror is blocked or resets, the failure is a plain exception, not an ApiException.
  // textOf adds the "Exception: " prefix, and userText gives only the no-connection sentence.
  for (const std::string fault : {"reset", "status451", "html403", "status522"}) {
    SCOPED_TRACE(fault);
    server->resetFaults();
    for (const auto& m : test::kTestMirrors) server->setFault(m, fault);
    auto error = failureOf(api->requestCode("user@quorvel.test"));
    ASSERT_TRUE(error);
    EXPECT_EQ(textOf(error), "Exception: Нет связи с сервером — проверьте интернет");
    EXPECT_EQ(userText(error), "Нет связи с сервером — проверьте интернет");
  }
}

TEST_F(ApiClientTest, NothingListeningIsNoConnection) {
  // A refused connection on a closed port counts as no connection too.
  pointAt(closedPort(), server->caFile());
  auto error = failureOf(api->requestCode("user@quorvel.test"));
  EXPECT_EQ(textOf(error), "Exception: Нет связи с сервером — проверьте интернет");
}

TEST_F(ApiClientTest, AnUntrustedCertificateIsNoConnection) {
  // The system trust store does not know the backend's private CA.
  pointAt(server->port(), "");
  // A separate email makes an empty lastCode below show that this request created no code on the
  // backend.
  auto error = failureOf(api->requestCode("tls-check@quorvel.test"));
  EXPECT_EQ(textOf(error), "Exception: Нет связи с сервером — проверьте интернет");
  EXPECT_EQ(server->lastCode("tls-check@quorvel.test"), "");
  // An unreadable trust file is refused as well, never replaced by a wider one.
  pointAt(server->port(), dir.file("missing-ca.pem"));
  error = failureOf(api->requestCode("tls-check@quorvel.test"));
  EXPECT_EQ(textOf(error), "Exception: Нет связи с сервером — проверьте интернет");
}

// Runs on the real limits (12 s first attempt, 8 s later ones): the first two
// domains refuse at once and the last one hangs for its full 8 seconds.
TEST_F(ApiClientTest, ALastAttemptThatTimesOutIsTooSlow) {
  server->setFault("m1.localhost", "reset");
  server->setFault("m2.localhost", "reset");
  server->setFault("m3.localhost", "hang");
  auto error = failureOf(api->requestCode("user@quorvel.test"));
  // A timeout on the final domain gives the too-slow sentence, not the no-connection one.
  EXPECT_EQ(textOf(error), "Exception: Сервер долго не отвечает — проверьте интернет");
}

// A hanging first domain costs its 12 seconds, then the second answers.
TEST_F(ApiClientTest, AHangingFirstDomainIsLeftAfterItsLimit) {
  // After m1 hangs past its limit, the code is sent through m2, and m2 becomes the domain in use.
  server->setFault("m1.localhost", "hang");
  await(api->requestCode("user@quorvel.test"));
  EXPECT_EQ(endpoints().domain(), "m2.localhost");
  EXPECT_EQ(server->lastCode("user@quorvel.test").size(), 6u);
}

// ---- sign-out ----

TEST_F(ApiClientTest, LogoutTellsTheBackendThenForgetsTokenAndAccount) {
  signIn("user@quorvel.test");
  reopenClient();
  (void)await(api->me());
  std::string device = api->deviceId();
  // Logout sends POST /auth/logout with the device header. It then removes auth_token and me_cache
  // but keeps device_id.
  await(api->logout());
  EXPECT_EQ(api->token(), std::nullopt);
  EXPECT_FALSE(prefs->contains("auth_token"));
  EXPECT_FALSE(prefs->contains("me_cache"));
  EXPECT_EQ(api->cachedMe(), std::nullopt);
  EXPECT_EQ(prefs->getString("device_id"), device);
  auto requests = seen("m1.localhost", "/auth/logout");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(headerOf(requests[0], "X-Device-Id"), device);
}

TEST_F(ApiClientTest, LogoutWithoutAnyNetworkStillSignsOutLocally) {
  signIn("user@quorvel.test");
  reopenClient();
  (void)await(api->me());
  // Pointing at a closed port removes the backend entirely. logout must still complete without
  // throwing and clear the local sign-in.
  pointAt(closedPort(), server->caFile());
  await(api->logout());
  EXPECT_EQ(api->token(), std::nullopt);
  EXPECT_FALSE(prefs->contains("auth_token"));
  EXPECT_FALSE(prefs->contains("me_cache"));
}

TEST_F(ApiClientTest, LogoutIgnoresTheBackendsRefusal) {
  signIn("user@quorvel.test");
  reopenClient();
  // A 500 with a detail from the backend does not make logout throw, and the token is still
  // dropped.
  server->setFault("m1.localhost", "error500detail");
  await(api->logout());
  EXPECT_EQ(api->token(), std::nullopt);
}

// Sign-out may still wait on the backend when its client goes (the end of a
// run): it then ends as cancelled and touches nothing of the gone client.
TEST_F(ApiClientTest, ALogoutOutlivingItsClientEndsAsCancelled) {
  signIn("user@quorvel.test");
  reopenClient();
  (void)await(api->me());
  server->setFault("m1.localhost", "hang");
  std::exception_ptr error;
  bool ended = false;
  // The logout runs detached on the loop. The wrapper records the failure and sets ended, which
  // the test polls.
  spawn([](Task<void> logout, std::exception_ptr* error, bool* ended) -> Task<void> {
    try {
      co_await std::move(logout);
    } catch (...) {
      *error = std::current_exception();
    }
    *ended = true;
  }(api->logout(), &error, &ended));
  // Waiting until the backend has logged the request means the logout is in flight, stuck on the
  // hanging m1, when the client is destroyed.
  ASSERT_TRUE(test::spinUntil([&] { return !seen("m1.localhost", "/auth/logout").empty(); }));
  api.reset();
  ASSERT_TRUE(test::spinUntil([&] { return ended; }, 30000));
  ASSERT_TRUE(error);
  EXPECT_EQ(userText(error), "Действие отменено");
  // me_cache is still present, which shows the cancelled logout cleared nothing after its client
  // was gone.
  EXPECT_TRUE(prefs->contains("me_cache"));
}

// ---- the offline account ----

TEST_F(ApiClientTest, CachedAccountIsNoneWhenMissingOrUnreadable) {
  // Empty text, non-JSON, a non-object, a missing status or subscription_url, and a non-string
  // status each give no account. So does a bool stored under the key.
  const std::string bad[] = {"", "not json", "[]", R"({"status":"active"})", R"({"subscription_url":"s"})",
                             R"({"status":1,"subscription_url":"s"})"};
  EXPECT_EQ(api->cachedMe(), std::nullopt);
  for (const auto& text : bad) {
    prefs->setString("me_cache", text);
    EXPECT_EQ(api->cachedMe(), std::nullopt) << text;
  }
  prefs->setBool("me_cache", true);
  EXPECT_EQ(api->cachedMe(), std::nullopt);
  // Status and subscription_url alone are enough. The email is not required.
  prefs->setString("me_cache", R"({"status":"active","subscription_url":"s"})");
  EXPECT_TRUE(api->cachedMe());
}

// ---- the raw exchange ----

TEST_F(ApiClientTest, OversizedBodiesAreAProtocolFailure) {
  // fetch is the raw exchange beneath readAnswer. maxBody caps the accepted body bytes, so the
  // load list, which is larger than 16 bytes, fails as a protocol failure, while the default cap
  // lets the same request through with 200 and JSON.
  HttpRequest r;
  r.uri = endpoints().apiUrl("m1.localhost", "/servers/load");
  r.maxBody = 16;
  auto error = failureOf(endpoints().fetch(r));
  ASSERT_TRUE(error);
  EXPECT_EQ(classifyFailure(error), FailureKind::protocol);
  r.maxBody = HttpRequest::kDefaultMaxBody;
  auto answer = await(endpoints().fetch(r));
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.header("Content-Type").find("json"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
