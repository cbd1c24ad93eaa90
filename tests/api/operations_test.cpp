// The endpoint operations against the local backend: subscription and
// hysteria links, loads, the update manifest, support with pictures,
// corporate management and the staff console, including how queries are
// encoded.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>

#include "api/client.h"
#include "api/endpoints.h"
#include "api/support_thread.h"
#include "api_fixture.h"

namespace quorvel {
namespace {

using nlohmann::json;
using test::ApiFixture;

// Adds two helpers to the fixture. subscriptionOf reads the account's subscription URL from the
// backend with a token for the given email. waitForRequest polls the backend's request log for
// requests made in the background.
class OperationsTest : public ApiFixture {
 protected:
  std::string subscriptionOf(const std::string& email) {
    auto me = server->api("GET", "/me", server->tokenFor(email)).json();
    return me["subscription_url"].get<std::string>();
  }
  bool waitForRequest(const std::string& domain, const std::string& path) {
    return test::spinUntil([&] { return !seen(domain, path).empty(); }, 10000);
  }
};

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  auto e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// fetchConfigs returns the subscription's lines followed by exactly the list fetchHysteria
// returns. signIn plus reopenClient gives the client the token that the hysteria request needs.
TEST_F(OperationsTest, ConfigsAreTheSubscriptionFollowedByTheHysteriaLinks) {
  signIn("user@quorvel.test");
  reopenClient();
  Account me = await(api->me());
  auto hysteria = await(api->fetchHysteria());
  ASSERT_FALSE(hysteria.empty());
  auto links = await(api->fetchConfigs(me.subscriptionUrl));
  ASSERT_GT(links.size(), hysteria.size());
  // The last hysteria.size() links must equal the hysteria list, in order.
  std::vector<std::string> tail(links.end() - long(hysteria.size()), links.end());
  EXPECT_EQ(tail, hysteria);
  std::size_t subscriptionLines = links.size() - hysteria.size();
  for (std::size_t i = 0; i < subscriptionLines; ++i) {
    // The document uses "\r\n": the lines keep their "\r" and parse after trimming.
    EXPECT_EQ(links[i].back(), '\r') << i;
    EXPECT_NE(trimmed(links[i]).find("://"), std::string::npos) << links[i];
  }
  // The subscription is a plain GET; the hysteria list carries the API headers.
  auto sub = seen("m1.localhost", me.subscriptionUrl.substr(me.subscriptionUrl.find("/sub/")));
  ASSERT_EQ(sub.size(), 1u);
  // Both spellings are counted because the header name's case in the log is not fixed.
  EXPECT_EQ(sub[0]["headers"].count("Authorization") + sub[0]["headers"].count("authorization"), 0u);
  // Two requests: the explicit fetchHysteria call and the one made inside fetchConfigs.
  EXPECT_EQ(seen("m1.localhost", "/servers/hysteria").size(), 2u);
}

// The URL points at m1. With m1 answering 451, the same path is fetched from m2, and m2 becomes
// the client's domain in use.
TEST_F(OperationsTest, TheSubscriptionFollowsTheMirrorDomainInUse) {
  std::string url = subscriptionOf("user@quorvel.test");
  ASSERT_NE(url.find("m1.localhost"), std::string::npos);
  server->setFault("m1.localhost", "status451");
  auto links = await(api->fetchConfigs(url));
  EXPECT_FALSE(links.empty());
  std::string path = url.substr(url.find("/sub/"));
  EXPECT_EQ(seen("m2.localhost", path).size(), 1u);
  EXPECT_EQ(endpoints().domain(), "m2.localhost");
}

// A subscription link written in capitals is still ours, so it fails over.
TEST_F(OperationsTest, AnUpperCaseSubscriptionHostIsOursAndFailsOver) {
  // Only the host is rewritten in capitals. ourDomainOf compares without case, so the link still
  // counts as a mirror and fails over.
  std::string url = subscriptionOf("user@quorvel.test");
  std::string host = "//m1.localhost";
  auto at = url.find(host);
  ASSERT_NE(at, std::string::npos) << url;
  url.replace(at, host.size(), "//M1.LOCALHOST");
  server->setFault("m1.localhost", "status451");
  auto links = await(api->fetchConfigs(url));
  EXPECT_FALSE(links.empty());
  EXPECT_EQ(seen("m2.localhost", url.substr(url.find("/sub/"))).size(), 1u);
}

// Without a token, fetchHysteria returns an empty list. The 200 wait gives a background request
// time to appear before the log is checked for none.
TEST_F(OperationsTest, WithoutATokenNoHysteriaRequestIsMade) {
  std::string url = subscriptionOf("user@quorvel.test");
  auto links = await(api->fetchConfigs(url));
  EXPECT_FALSE(links.empty());
  EXPECT_TRUE(await(api->fetchHysteria()).empty());
  test::spinFor(200);
  EXPECT_TRUE(seen("m1.localhost", "/servers/hysteria").empty());
}

// Bare "localhost" is not a mirror, so the missing subscription fails once as an ApiException with
// the detail below. The hysteria request is still made, and no mirror ever sees the subscription
// path.
TEST_F(OperationsTest, TheHysteriaListIsFetchedEvenWhenTheSubscriptionFails) {
  signIn("user@quorvel.test");
  reopenClient();
  // A foreign host (no mirror domain): fetched once, no failover.
  std::string url = "https://localhost:" + std::to_string(server->port()) + "/sub/no-such-subscription";
  auto error = failureOf(api->fetchConfigs(url));
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    EXPECT_GE(e.statusCode(), 400);
    EXPECT_EQ(e.detail(), "Не удалось получить конфигурацию");
  }
  EXPECT_TRUE(waitForRequest("m1.localhost", "/servers/hysteria"));
  for (const auto& m : test::kTestMirrors) EXPECT_TRUE(seen(m, "/sub/no-such-subscription").empty());
}

// An IP host is not a mirror. With every mirror resetting connections, the fetch can only succeed
// by going to the IP directly.
TEST_F(OperationsTest, AForeignSubscriptionHostIsNotFailedOver) {
  std::string url = subscriptionOf("user@quorvel.test");
  std::string foreign = "https://127.0.0.1:" + std::to_string(server->port()) + url.substr(url.find("/sub/"));
  // Faults on every mirror do not matter to a foreign host.
  for (const auto& m : test::kTestMirrors) server->setFault(m, "reset");
  auto links = await(api->fetchConfigs(foreign));
  EXPECT_FALSE(links.empty());
}

// A loopback listener that accepts connections and never answers.
class SilentListener {
 public:
  // Listens on a free port chosen by the system. The incoming handler keeps a reference to each
  // connection, so every connection stays open and unanswered; returning TRUE marks it handled.
  SilentListener() {
    service = g_socket_service_new();
    port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service), nullptr, nullptr);
    g_signal_connect(service, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* c, GObject*, gpointer self) -> gboolean {
                       auto* me = static_cast<SilentListener*>(self);
                       me->held.push_back(G_SOCKET_CONNECTION(g_object_ref(c)));
                       return TRUE;
                     }),
                     this);
    g_socket_service_start(service);
  }
  // Stops accepting, closes the listener, then releases each held connection and the service.
  ~SilentListener() {
    g_socket_service_stop(service);
    g_socket_listener_close(G_SOCKET_LISTENER(service));
    for (auto* c : held) g_object_unref(c);
    g_object_unref(service);
  }
  // held counts the accepted connections, which shows how many attempts the client made.
  GSocketService* service;
  int port = 0;
  std::vector<GSocketConnection*> held;
};

// Runs on the real limit: one attempt of 15 seconds, no second try.
TEST_F(OperationsTest, AForeignSubscriptionHostThatHangsTimesOutOnce) {
  // The 40000 wait is longer than the client's own single attempt needs, so the timeout comes from
  // the client and not from the test.
  SilentListener silent;
  std::string url = "https://127.0.0.1:" + std::to_string(silent.port) + "/sub/abc";
  auto error = failureOf(api->fetchConfigs(url), 40000);
  ASSERT_TRUE(error);
  EXPECT_EQ(classifyFailure(error), FailureKind::timeout) << textOf(error);
  EXPECT_EQ(userText(error), "Сервер долго не отвечает — проверьте интернет");
  // Exactly one connection means the foreign host was not retried.
  EXPECT_EQ(silent.held.size(), 1u);
}

// A 200 whose body cannot be decoded is raised with the subscription-format text, not returned as
// an empty list.
TEST_F(OperationsTest, ABrokenSubscriptionDocumentIsRaised) {
  std::string url = subscriptionOf("user@quorvel.test");
  server->setFault("m1.localhost", "badjson");  // 200 with a body that is no Base64
  auto error = failureOf(api->fetchConfigs(url));
  ASSERT_TRUE(error);
  EXPECT_EQ(userText(error), "Неверный формат подписки");
}

// The loads request carries neither Authorization nor X-Device-Id, checked without case. A 500
// yields an empty map, while an unreadable body raises.
TEST_F(OperationsTest, LoadsComeWithoutHeadersAndFailuresAreRaised) {
  signIn("user@quorvel.test");
  reopenClient();
  auto loads = await(api->fetchServerLoads());
  EXPECT_FALSE(loads.empty());
  for (const auto& [host, load] : loads) {
    EXPECT_FALSE(host.empty());
    EXPECT_GE(load, 0.0);
  }
  auto requests = seen("m1.localhost", "/servers/load");
  ASSERT_EQ(requests.size(), 1u);
  for (const auto& [name, value] : requests[0]["headers"].items()) {
    EXPECT_NE(g_ascii_strcasecmp(name.c_str(), "Authorization"), 0);
    EXPECT_NE(g_ascii_strcasecmp(name.c_str(), "X-Device-Id"), 0);
  }
  server->setFault("m1.localhost", "error500");
  EXPECT_TRUE(await(api->fetchServerLoads()).empty());
  server->setFault("m1.localhost", "badjson");
  EXPECT_TRUE(failureOf(api->fetchServerLoads()));
}

// An update is offered only when the announced build is greater than the one passed. With build 1
// announced, 0 gets it while 1 and 7 get nullopt. The download URL is built on the domain in use,
// so it moves to m2 once m1 fails.
TEST_F(OperationsTest, UpdateCheckRules) {
  // The backend announces build 1.
  auto update = await(api->checkUpdate(0));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->build, 1);
  EXPECT_NE(update->url.find("m1.localhost"), std::string::npos) << update->url;
  EXPECT_EQ(await(api->checkUpdate(1)), std::nullopt);
  EXPECT_EQ(await(api->checkUpdate(7)), std::nullopt);

  // The address follows the domain in use.
  server->setFault("m1.localhost", "status522");
  update = await(api->checkUpdate(0));
  ASSERT_TRUE(update);
  EXPECT_NE(update->url.find("m2.localhost"), std::string::npos) << update->url;

  // Never raises.
  for (const std::string fault : {"badjson", "error500", "reset"}) {
    // Faults are cleared, then set on every mirror, so failover cannot rescue the check. Each kind
    // must end in nullopt, not an exception.
    server->resetFaults();
    for (const auto& m : test::kTestMirrors) server->setFault(m, fault);
    EXPECT_EQ(await(api->checkUpdate(0)), std::nullopt) << fault;
  }
}

// ---- support ----

Bytes pngBytes() {
  // A PNG signature followed by a chunk header and a marker text. The length constructor keeps the
  // embedded NUL bytes that a plain C string would stop at, so the round trip compares every byte.
  std::string s = "\x89PNG\r\n\x1a\n";
  s += std::string("\0\0\0\rIHDR", 8) + "quorvel-test-picture";
  return Bytes(s.begin(), s.end());
}

// A ticket is created, then replied to with a picture. The thread shows both messages and the
// parsed diagnostics, and the picture downloads byte for byte.
TEST_F(OperationsTest, SupportTicketWithAPictureRoundTrips) {
  signIn("user@quorvel.test");
  reopenClient();
  std::string diagnostics = R"({"route_mode": "smart", "app_version": "1.0.0"})";
  SupportTicket created =
      await(api->createSupportTicket("Не подключается", "Текст обращения", std::nullopt, diagnostics));
  EXPECT_EQ(created.subject, "Не подключается");
  EXPECT_GT(created.id, 0);

  await(api->supportReply(created.id, "Вот снимок", pngBytes()));
  SupportThread thread = await(api->supportThread(created.id));
  EXPECT_EQ(thread.ticket.id, created.id);
  ASSERT_GE(thread.messages.size(), 2u);
  EXPECT_EQ(thread.messages.front().text, "Текст обращения");
  const auto& last = thread.messages.back();
  EXPECT_EQ(last.text, "Вот снимок");
  ASSERT_TRUE(last.image);
  EXPECT_EQ(thread.diagnostics["route_mode"], "smart");

  Bytes picture = await(api->supportFile(*last.image));
  EXPECT_EQ(picture, pngBytes());

  auto tickets = await(api->supportTickets());
  bool listed = false;
  for (const auto& t : tickets) listed = listed || t.id == created.id;
  EXPECT_TRUE(listed);
}

// With no picture and no diagnostics, the thread has an empty diagnostics record and the first
// message has no image.
TEST_F(OperationsTest, ATicketWithoutPictureAndDiagnosticsHasNone) {
  signIn("user@quorvel.test");
  reopenClient();
  SupportTicket created = await(api->createSupportTicket("Тема", "Текст", std::nullopt, std::nullopt));
  SupportThread thread = await(api->supportThread(created.id));
  EXPECT_TRUE(thread.diagnostics.empty());
  ASSERT_FALSE(thread.messages.empty());
  EXPECT_EQ(thread.messages.front().image, std::nullopt);
}

TEST_F(OperationsTest, PictureIdentifiersAreOnePathSegment) {
  signIn("user@quorvel.test");
  reopenClient();
  // Slashes, dots, a space and a question mark are all escaped into a single segment. Each request
  // stays under "/support/files/" and fails with the picture detail instead of reaching another
  // route.
  for (const std::string id : {"no-such-picture", "../../me", "a/b", "x y?z"}) {
    auto error = failureOf(api->supportFile(id));
    ASSERT_TRUE(error) << id;
    try {
      std::rethrow_exception(error);
    } catch (const ApiException& e) {
      EXPECT_EQ(e.detail(), "Картинка недоступна") << id;
      EXPECT_NE(e.statusCode(), 200);
    }
  }
  // None of them reached another route.
  EXPECT_TRUE(seen("m1.localhost", "/me").empty());
  json all = server->requests("m1.localhost");
  // (The backend logs decoded paths and turns a decoded "../.." away before
  // logging it; what matters is that nothing left the files route.)
  EXPECT_GE(all["requests"].size(), 3u);
  for (const auto& r : all["requests"]) {
    std::string path = r["path"];
    EXPECT_EQ(path.rfind("/support/files/", 0), 0u) << path;
  }
}

// ---- account extras ----

TEST_F(OperationsTest, AccountExtrasRead) {
  // Only checks that these reads complete without raising.
  signIn("user@quorvel.test");
  reopenClient();
  Referral r = await(api->referral());
  EXPECT_FALSE(r.link.empty());
  (void)await(api->supportSummary());
  (void)await(api->currentAnnouncement());
}

// ---- corporate ----

TEST_F(OperationsTest, CorporateOwnerManagesWardsAndDevices) {
  // The owner finds the first ward that has devices, drops one, and sees the count fall by one.
  // The ward is then disabled and re-enabled, and an employee is added and removed again.
  signIn("corp@quorvel.test");
  reopenClient();
  CorpInfo info = await(api->corpInfo());
  EXPECT_GT(info.seats, 0);
  auto wards = await(api->corpWards());
  ASSERT_FALSE(wards.empty());
  const CorpWard* withDevices = nullptr;
  std::vector<CorpDevice> devices;
  for (const auto& w : wards) {
    devices = await(api->corpDevices(w.id));
    if (!devices.empty()) {
      // Points into wards, which outlives every use of the pointer below.
      withDevices = &w;
      break;
    }
  }
  ASSERT_TRUE(withDevices) << "no ward with devices";
  long long wardId = withDevices->id;
  await(api->dropCorpDevice(wardId, devices.front().id));
  EXPECT_EQ(await(api->corpDevices(wardId)).size(), devices.size() - 1);

  await(api->setEmployeeActive(wardId, false));
  bool disabled = false;
  for (const auto& w : await(api->corpWards())) disabled = disabled || (w.id == wardId && w.isDisabled());
  EXPECT_TRUE(disabled);
  await(api->setEmployeeActive(wardId, true));

  await(api->addEmployee("new-ward@quorvel.test", "Новый сотрудник"));
  long long added = 0;
  for (const auto& w : await(api->corpWards()))
    if (w.email == "new-ward@quorvel.test") added = w.id;
  ASSERT_GT(added, 0);
  await(api->removeEmployee(added));
  for (const auto& w : await(api->corpWards())) EXPECT_NE(w.id, added);
}

// ---- staff console ----

TEST_F(OperationsTest, ConsoleQueriesArePercentEncoded) {
  // An empty search sends no query at all. Tickets always send status first and then q, even when
  // q is empty. Space becomes "+", and "&", "=", "@" and "+" are percent-escaped.
  signIn("staff@quorvel.test");
  reopenClient();
  (void)await(api->adminUsers(""));
  (void)await(api->adminUsers("a b&c=d"));
  (void)await(api->adminSupportTickets("", "open"));
  (void)await(api->adminSupportTickets("user@quorvel.test", "all"));
  (void)await(api->adminConsents(""));
  (void)await(api->adminConsents("user+1@quorvel.test"));
  auto users = seen("m1.localhost", "/admin/users");
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]["query"], "");
  EXPECT_EQ(users[1]["query"], "q=a+b%26c%3Dd");
  auto tickets = seen("m1.localhost", "/admin/support/tickets");
  ASSERT_EQ(tickets.size(), 2u);
  EXPECT_EQ(tickets[0]["query"], "status=open&q=");
  EXPECT_EQ(tickets[1]["query"], "status=all&q=user%40quorvel.test");
  auto consents = seen("m1.localhost", "/admin/consents");
  ASSERT_EQ(consents.size(), 2u);
  EXPECT_EQ(consents[0]["query"], "");
  EXPECT_EQ(consents[1]["query"], "email=user%2B1%40quorvel.test");
}

// Unreserved characters pass through both encoders. A space becomes "+" in a query component but
// "%20" in a segment. UTF-8 bytes become uppercase hex escapes. A segment made only of dots is
// escaped, so it is not read as a dot segment of the path.
TEST(QueryEncoding, ComponentsAndSegments) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"abc-._~XYZ09", "abc-._~XYZ09", "abc-._~XYZ09"},
      {"a b", "a+b", "a%20b"},
      {"a&b=c?d#e/f+g%", "a%26b%3Dc%3Fd%23e%2Ff%2Bg%25", "a%26b%3Dc%3Fd%23e%2Ff%2Bg%25"},
      {"почта", "%D0%BF%D0%BE%D1%87%D1%82%D0%B0", "%D0%BF%D0%BE%D1%87%D1%82%D0%B0"},
      {"..", "..", "%2E%2E"},
      {".", ".", "%2E"},
      {"", "", ""},
  };
  for (const auto& [in, query, segment] : cases) {
    EXPECT_EQ(ApiClient::encodeQueryComponent(in), query) << in;
    EXPECT_EQ(ApiClient::encodePathSegment(in), segment) << in;
  }
}

// Each console tab's read must succeed against the seeded backend. adminCharts(7) returns one
// entry per day asked for.
TEST_F(OperationsTest, ConsoleReadsEveryTab) {
  signIn("staff@quorvel.test");
  reopenClient();
  AdminStats stats = await(api->adminStats());
  EXPECT_GT(stats.usersTotal, 0);
  AdminSystem system = await(api->adminSystem());
  EXPECT_GT(system.memTotalGb, 0);
  EXPECT_EQ(await(api->adminCharts(7)).size(), 7u);
  auto users = await(api->adminUsers(""));
  ASSERT_FALSE(users.empty());
  json detail = await(api->adminUserDetail(users.front().id));
  EXPECT_TRUE(detail.is_object());
  (void)await(api->adminPayments());
  (void)await(api->adminSupportSummary());
  auto tickets = await(api->adminSupportTickets("", "all"));
  ASSERT_FALSE(tickets.empty());
  SupportThread thread = await(api->adminSupportThread(tickets.front().id));
  EXPECT_TRUE(thread.user.has_value());
  EXPECT_FALSE(await(api->adminServers()).empty());
  EXPECT_FALSE(await(api->adminLeads()).empty());
  EXPECT_FALSE(await(api->adminConsents("")).empty());
  EXPECT_TRUE(await(api->adminInstalls(30)).is_object());
}

// Each staff action runs once. The announcement check switches to the ordinary account and back,
// since signIn followed by reopenClient changes whose token the client sends.
TEST_F(OperationsTest, ConsoleActions) {
  signIn("staff@quorvel.test");
  reopenClient();
  long long userId = 0;
  for (const auto& u : await(api->adminUsers("user@quorvel.test")))
    if (u.email == "user@quorvel.test") userId = u.id;
  ASSERT_GT(userId, 0);
  await(api->adminSetDeviceLimit(userId, 7));
  await(api->adminSetDeviceLimit(userId, std::nullopt));
  await(api->adminExtendUser(userId, 30));
  await(api->adminResetTraffic(userId));
  EXPECT_NE(await(api->adminSubLink(userId)).find("/sub/"), std::string::npos);
  await(api->adminSetUserStatus(userId, "disabled"));
  bool disabled = false;
  for (const auto& u : await(api->adminUsers("user@quorvel.test")))
    if (u.id == userId) disabled = u.isDisabled();
  EXPECT_TRUE(disabled);
  await(api->adminSetUserStatus(userId, "active"));

  auto tickets = await(api->adminSupportTickets("", "all"));
  ASSERT_FALSE(tickets.empty());
  await(api->adminSupportReply(tickets.front().id, "Ответ поддержки", std::nullopt));
  await(api->adminSupportStatus(tickets.front().id, "resolved"));

  auto pushed = await(api->publishAnnouncement("Заголовок", "Текст", false));
  (void)pushed;
  signIn("user@quorvel.test");
  reopenClient();
  auto announcement = await(api->currentAnnouncement());
  ASSERT_TRUE(announcement);
  EXPECT_EQ(announcement->title, "Заголовок");
  signIn("staff@quorvel.test");
  reopenClient();
  await(api->clearAnnouncement());

  auto leads = await(api->adminLeads());
  ASSERT_FALSE(leads.empty());
  await(api->adminSetLeadStatus(leads.front().id, "done"));
  for (const auto& s : await(api->adminServers())) {
    // Only a server with a node id can be reconnected, and the first such one is used.
    if (s.nodeId) {
      await(api->adminReconnectServer(*s.nodeId));
      break;
    }
  }
}

// The bodies go out with their keys in the documented order, not sorted.
TEST_F(OperationsTest, RequestBodiesKeepTheDocumentedKeyOrder) {
  // The device id is read first because the verify and logout bodies must contain it.
  std::string id = api->deviceId();
  await(api->requestCode("user@quorvel.test"));
  (void)failureOf(api->verifyCode("user@quorvel.test", "123456"));
  signIn("corp@quorvel.test");
  reopenClient();
  await(api->addEmployee("new@quorvel.test", "Новый"));
  SupportTicket ticket = await(api->createSupportTicket("Тема", "Текст", pngBytes(), R"({"z":1,"a":2})"));
  await(api->supportReply(ticket.id, "Ответ", pngBytes()));
  signIn("staff@quorvel.test");
  reopenClient();
  (void)await(api->publishAnnouncement("Заголовок", "Текст", false));
  await(api->clearAnnouncement());
  await(api->logout());

  // The image field exactly as both bodies that carry a picture must contain it.
  std::string picture = R"("iVBORw0KGgoAAAANSUhEUnF1b3J2ZWwtdGVzdC1waWN0dXJl")";
  // Each body is compared as exact text, so key order and spacing count. The diagnostics are
  // inserted as a JSON object with z still before a.
  const std::pair<std::string, std::string> cases[] = {
      {"/auth/request-code", R"({"email":"user@quorvel.test"})"},
      {"/auth/verify-code", R"({"email":"user@quorvel.test","code":"123456","device_id":")" + id +
                                R"(","device_name":"Linux"})"},
      {"/corp/employees", R"({"email":"new@quorvel.test","name":"Новый"})"},
      {"/support/tickets", R"({"subject":"Тема","text":"Текст","image":)" + picture + R"(,"diagnostics":{"z":1,"a":2}})"},
      {"/support/tickets/" + std::to_string(ticket.id) + "/messages", R"({"text":"Ответ","image":)" + picture + "}"},
      {"/admin/announcement", R"({"title":"Заголовок","body":"Текст","push":false})"},
      {"/auth/logout", R"({"device_id":")" + id + R"("})"},
  };
  for (const auto& [path, body] : cases) {
    auto requests = seen("m1.localhost", path);
    ASSERT_FALSE(requests.empty()) << path;
    // The first logged request to each path is the one made above.
    EXPECT_EQ(requests.front()["body"], body) << path;
  }
}

// An ordinary account calling the console gets a 403 ApiException that carries the backend's
// non-empty detail.
TEST_F(OperationsTest, AConsoleCallOfAnOrdinaryUserIsRefusedWithTheBackendsDetail) {
  signIn("user@quorvel.test");
  reopenClient();
  auto error = failureOf(api->adminStats());
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    EXPECT_EQ(e.statusCode(), 403);
    EXPECT_FALSE(e.detail().empty());
  }
}

// Answers of the wrong shape (a number, a text or a list where a record is
// due, a record whose parts are of the wrong kind) end each call as the
// protocol failure "Неверный ответ сервера…", never as a reading error from
// deep inside the JSON library that a page would show as it is.
TEST_F(OperationsTest, ARecordOfTheWrongShapeIsAProtocolFailure) {
  // Pairs a path the backend is told to answer wrongly with the client call that requests it.
  struct Case {
    const char* path;
    std::function<Task<void>(ApiClient&)> call;
  };
  // Wraps a task of any result type into a Task<void>, so calls with different results fit in one
  // vector.
  auto done = [](auto task) -> Task<void> { co_await std::move(task); };
  const std::vector<Case> calls{
      {"/me", [&](ApiClient& a) { return done(a.me()); }},
      {"/me/referral", [&](ApiClient& a) { return done(a.referral()); }},
      {"/support/summary", [&](ApiClient& a) { return done(a.supportSummary()); }},
      {"/corp/info", [&](ApiClient& a) { return done(a.corpInfo()); }},
      {"/support/tickets/1", [&](ApiClient& a) { return done(a.supportThread(1)); }},
      {"/support/tickets", [&](ApiClient& a) { return done(a.supportTickets()); }},
      {"/admin/stats", [&](ApiClient& a) { return done(a.adminStats()); }},
      {"/admin/system", [&](ApiClient& a) { return done(a.adminSystem()); }},
      {"/admin/support/summary", [&](ApiClient& a) { return done(a.adminSupportSummary()); }},
      {"/admin/users/1/detail", [&](ApiClient& a) { return done(a.adminUserDetail(1)); }},
      {"/admin/installs", [&](ApiClient& a) { return done(a.adminInstalls(30)); }},
  };
  // A number, a text, a list, and a record whose email is a number.
  const std::vector<json> shapes{json(7), json("текст"), json::array({1, 2}), json{{"email", 5}}};
  signIn("staff@quorvel.test");
  reopenClient();
  for (const auto& c : calls) {
    for (const auto& shape : shapes) {
      // The mistyped key is a fault only in the account's record.
      if (shape.is_object() && std::string(c.path) != "/me") continue;
      // Asks the backend to answer the next request to this path, once, with this body.
      json fail = {{"path", c.path}, {"times", 1}, {"body", shape}};
      ASSERT_EQ(server->api("POST", "/__dev/fail-next", "", &fail).status, 200);
      auto error = failureOf(c.call(*api));
      ASSERT_TRUE(error) << c.path << " " << shape.dump();
      try {
        std::rethrow_exception(error);
      } catch (const RecordError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Неверный ответ сервера", 0), 0u) << c.path << " " << e.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << c.path << " " << shape.dump() << ": " << e.what();
      }
    }
  }
  // Parts of a record of the wrong kind, one level down.
  const std::vector<std::pair<const char*, json>> nested{
      {"/announcements/current", json{{"announcement", 5}}},
      {"/announcements/current", json{{"announcement", "новость"}}},
      {"/support/tickets/1", json{{"ticket", 5}, {"messages", json::array()}}},
      {"/support/tickets/1", json{{"ticket", json::object()}, {"messages", 3}}},
  };
  // The outer record is fine here but one member is of the wrong kind. The failure must still be a
  // RecordError.
  for (const auto& [path, body] : nested) {
    json fail = {{"path", path}, {"times", 1}, {"body", body}};
    ASSERT_EQ(server->api("POST", "/__dev/fail-next", "", &fail).status, 200);
    auto error = std::string(path) == "/announcements/current" ? failureOf(done(api->currentAnnouncement()))
                                                               : failureOf(done(api->supportThread(1)));
    ASSERT_TRUE(error) << path << " " << body.dump();
    try {
      std::rethrow_exception(error);
    } catch (const RecordError&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << path << " " << body.dump() << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace quorvel
