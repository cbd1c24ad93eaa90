// Sign-in, the account record, the subscription with its share links, the
// Hysteria list, loads, the update manifest and the state kept across restarts.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <set>

#include "devserver_fixture.h"
#include "support/loop_test.h"

namespace quorvel::devserver::test {
namespace {

// Turns a subscription body back into its links. It Base64-decodes the body, can hand back the
// decoded text, and splits it on "\r\n", dropping empty pieces. "a\r\nb\r\n" gives {"a","b"}, and
// a last line without "\r\n" runs to the end of the text.
std::vector<std::string> decodeDocument(const std::string& body, std::string* text = nullptr) {
  gsize n = 0;
  guchar* raw = g_base64_decode(body.c_str(), &n);
  std::string decoded(reinterpret_cast<char*>(raw), n);
  g_free(raw);
  if (text) *text = decoded;
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < decoded.size()) {
    size_t end = decoded.find("\r\n", pos);
    if (end == std::string::npos) end = decoded.size();
    if (end > pos) lines.push_back(decoded.substr(pos, end - pos));
    // Skipping two bytes may step past the end after the last line, and that simply ends the loop.
    pos = end + 2;
  }
  return lines;
}

// Returns the link's fragment, which is the server label, or "" when the link does not parse or
// has no fragment. With G_URI_FLAGS_NONE the fragment comes back decoded, so labels compare as
// plain text.
std::string fragmentOf(const std::string& link) {
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return "";
  std::string f = g_uri_get_fragment(uri) ? g_uri_get_fragment(uri) : "";
  g_uri_unref(uri);
  return f;
}

// Fetches the document behind an account's subscription link.
DevServer::Response fetchSubscription(DevServer& srv, const std::string& token, std::string* url = nullptr) {
  auto me = srv.api("GET", "/me", token);
  std::string link = me.json().at("subscription_url").get<std::string>();
  if (url) *url = link;
  // The link must point at the m1 mirror. Only the path after host and port is sent, and it goes
  // to m1.localhost.
  std::string prefix = "https://m1.localhost:" + std::to_string(srv.port());
  EXPECT_EQ(link.rfind(prefix + "/sub/", 0), 0u) << link;
  return srv.request("GET", "m1.localhost", link.substr(prefix.size()));
}

class Accounts : public SharedServer {};

TEST_F(Accounts, SignInWithMailedCodeForAnUnknownAddressMakesATrialAccount) {
  // Surrounding spaces and capitals in the address are expected to be dropped, since the code is
  // later fetched and verified under the lowercase form.
  Json email = {{"email", "  Newcomer@Quorvel.test "}};
  ASSERT_EQ(post("/auth/request-code", email).status, 200);
  std::string code = srv().lastCode("newcomer@quorvel.test");
  ASSERT_EQ(code.size(), 6u);
  Json verify = {{"email", "newcomer@quorvel.test"}, {"code", code}, {"device_id", "d1"}, {"device_name", "Linux"}};
  auto r = post("/auth/verify-code", verify);
  ASSERT_EQ(r.status, 200) << r.body;
  std::string token = r.json().at("token").get<std::string>();
  EXPECT_GE(token.size(), 32u);

  auto me = get("/me", token).json();
  EXPECT_EQ(me.at("email"), "newcomer@quorvel.test");
  EXPECT_EQ(me.at("status"), "active");
  EXPECT_EQ(me.at("is_admin"), false);
  EXPECT_EQ(me.at("devices_used"), 1);
  EXPECT_EQ(me.at("devices_limit"), 3);
  ASSERT_TRUE(me.at("expire").is_number_integer());
  // Seconds from now until expiry. More than four days and at most five means the trial was set to
  // about five days.
  int64_t left = me.at("expire").get<int64_t>() - g_get_real_time() / G_USEC_PER_SEC;
  EXPECT_GT(left, 4 * 86400);  // five free days for new users
  EXPECT_LE(left, 5 * 86400);

  // A code is good for one sign-in only.
  auto again = post("/auth/verify-code", verify);
  EXPECT_EQ(again.status, 400);
}

TEST_F(Accounts, WrongCodesAreCountedAndTheCodeDiesAfterFive) {
  Json email = {{"email", "tries@quorvel.test"}};
  ASSERT_EQ(post("/auth/request-code", email).status, 200);
  std::string good = srv().lastCode("tries@quorvel.test");
  // Any code that differs from the mailed one; "111111" is used only when the real code happens to
  // be "000000".
  std::string bad = good == "000000" ? "111111" : "000000";
  Json wrong = {{"email", "tries@quorvel.test"}, {"code", bad}};
  for (int i = 0; i < 4; ++i) {
    auto r = post("/auth/verify-code", wrong);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(detailOf(r), "Неверный код");
  }
  // The fifth wrong try is refused with 429 instead of 400, and after that even the right code is
  // refused.
  EXPECT_EQ(post("/auth/verify-code", wrong).status, 429);
  Json right = {{"email", "tries@quorvel.test"}, {"code", good}};
  EXPECT_EQ(post("/auth/verify-code", right).status, 429);
  // A new code starts afresh.
  ASSERT_EQ(post("/auth/request-code", email).status, 200);
  Json fresh = {{"email", "tries@quorvel.test"}, {"code", srv().lastCode("tries@quorvel.test")}};
  EXPECT_EQ(post("/auth/verify-code", fresh).status, 200);
}

TEST_F(Accounts, VerifyWithoutARequestedCodeIsRefused) {
  Json verify = {{"email", "never@quorvel.test"}, {"code", "123456"}};
  auto r = post("/auth/verify-code", verify);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(detailOf(r), "Сначала запросите код");
}

TEST_F(Accounts, MeNeedsAValidToken) {
  // An empty token and a malformed one get the same 401 and the same detail.
  for (std::string token : {std::string(""), std::string("not-a-token")}) {
    auto r = get("/me", token);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(detailOf(r), "Не авторизован");
  }
}

TEST_F(Accounts, LogoutEndsOnlyThatSession) {
  // Two sign-ins for one address give two separate sessions.
  std::string a = srv().tokenFor("user@quorvel.test");
  std::string b = srv().tokenFor("user@quorvel.test");
  Json body = {{"device_id", "x"}};
  EXPECT_EQ(post("/auth/logout", body, a).status, 200);
  EXPECT_EQ(get("/me", a).status, 401);
  EXPECT_EQ(get("/me", b).status, 200);
  // Without a token it still answers: the client signs out locally anyway.
  EXPECT_EQ(post("/auth/logout", body).status, 200);
}

TEST_F(Accounts, SeededAccounts) {
  struct Case {
    const char* email;
    const char* status;
    bool admin;
    bool hasExpire;
  };
  // Only the staff account has no integer expire; every other account, the expired one included,
  // carries a timestamp.
  const Case cases[] = {
      {"user@quorvel.test", "active", false, true},
      {"expired@quorvel.test", "expired", false, true},
      {"staff@quorvel.test", "active", true, false},
      {"corp@quorvel.test", "active", false, true},
      {"ward1@quorvel.test", "active", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    auto me = get("/me", srv().tokenFor(c.email)).json();
    EXPECT_EQ(me.at("email"), c.email);
    EXPECT_EQ(me.at("status"), c.status);
    EXPECT_EQ(me.at("is_admin"), c.admin);
    EXPECT_EQ(me.at("expire").is_number_integer(), c.hasExpire);
    EXPECT_TRUE(me.at("used_traffic").is_number());
    EXPECT_TRUE(me.at("subscription_url").is_string());
  }
}

TEST_F(Accounts, SubscriptionIsBase64OfShareLinksWithWindowsLineEnds) {
  std::string token = srv().tokenFor("user@quorvel.test");
  auto r = fetchSubscription(srv(), token);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type").rfind("text/plain", 0), 0u);
  std::string text;
  auto links = decodeDocument(r.body, &text);
  ASSERT_GE(links.size(), 10u);
  // The document ends with a line break, so the last link is terminated too.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find("\n", 0) - 1, text.find("\r\n"));  // every line break is "\r\n"

  std::set<std::string> kinds;
  int twoHop = 0;
  for (const auto& link : links) {
    SCOPED_TRACE(link);
    ASSERT_EQ(link.rfind("vless://", 0), 0u);  // Hysteria links travel apart
    GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_NONE, nullptr);
    ASSERT_NE(uri, nullptr);
    std::string host = g_uri_get_host(uri);
    // Every host must end in ".localhost" and have something before that suffix.
    EXPECT_TRUE(host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0) << host;
    std::string query = g_uri_get_query(uri);
    g_uri_unref(uri);
    EXPECT_NE(query.find("security=reality"), std::string::npos);
    // A link without type=xhttp counts as tcp, and the set must end up holding both kinds.
    kinds.insert(query.find("type=xhttp") != std::string::npos ? "xhttp" : "tcp");
    std::string label = fragmentOf(link);
    // A "›" in the label marks a two-hop route, and at least two are expected.
    if (label.find("›") != std::string::npos) ++twoHop;
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"tcp", "xhttp"}));
  EXPECT_GE(twoHop, 2);
}

TEST_F(Accounts, SubscriptionLabelsNameKnownCities) {
  auto links = decodeDocument(fetchSubscription(srv(), srv().tokenFor("user@quorvel.test")).body);
  std::set<std::string> labels;
  for (const auto& l : links) labels.insert(fragmentOf(l));
  // Labels must match exactly, flag characters and separators included, which works because
  // fragmentOf returns the decoded text.
  for (const char* want : {"🇳🇱 Амстердам", "🇩🇪 Франкфурт · XHTTP", "🇷🇺 Москва › Нидерланды",
                           "Санкт-Петербург › Хельсинки", "🇱🇻 Рига [r2-vision]"})
    EXPECT_TRUE(labels.count(want)) << want;
}

TEST_F(Accounts, ExpiredAccountGetsAnEmptySubscriptionAndNoHysteria) {
  std::string token = srv().tokenFor("expired@quorvel.test");
  auto r = fetchSubscription(srv(), token);
  ASSERT_EQ(r.status, 200);
  // An inactive account still gets 200, but the decoded document has no lines and the separate
  // list is empty too.
  EXPECT_TRUE(decodeDocument(r.body).empty());
  EXPECT_TRUE(get("/servers/hysteria", token).json().at("links").empty());
}

TEST_F(Accounts, SubscriptionLinkFollowsTheMirrorOfTheRequest) {
  std::string token = srv().tokenFor("user@quorvel.test");
  // /me is asked through the api.m3 host, and the subscription link it returns points at m3
  // instead of m1.
  auto me = srv().request("GET", "api.m3.localhost", "/me", "", {{"Authorization", "Bearer " + token}}).json();
  std::string url = me.at("subscription_url");
  std::string prefix = "https://m3.localhost:" + std::to_string(srv().port()) + "/sub/";
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  // The same document on every mirror of the site.
  auto onM2 = srv().request("GET", "m2.localhost", "/sub/" + url.substr(prefix.size()));
  EXPECT_EQ(onM2.status, 200);
  EXPECT_EQ(srv().request("GET", "m2.localhost", "/sub/unknown").status, 404);
}

TEST_F(Accounts, HysteriaListNeedsSignInAndHoldsBothSchemes) {
  EXPECT_EQ(get("/servers/hysteria").status, 401);
  auto links = get("/servers/hysteria", srv().tokenFor("user@quorvel.test")).json().at("links");
  // Exactly two entries in store order: the first with a port and obfs parameters, the second with
  // another scheme and no port.
  ASSERT_EQ(links.size(), 2u);
  std::string withPort = links[0], withoutPort = links[1];
  EXPECT_EQ(withPort.rfind("hysteria2://", 0), 0u);
  EXPECT_NE(withPort.find("obfs=salamander"), std::string::npos);
  EXPECT_NE(withPort.find("obfs-password="), std::string::npos);
  EXPECT_EQ(withoutPort.rfind("hy2://", 0), 0u);
  GUri* uri = g_uri_parse(withoutPort.c_str(), G_URI_FLAGS_NONE, nullptr);
  ASSERT_NE(uri, nullptr);
  // g_uri_get_port gives -1 when the link carries no port, which is how shareLink writes an entry
  // whose port is not positive.
  EXPECT_EQ(g_uri_get_port(uri), -1);
  g_uri_unref(uri);
}

TEST_F(Accounts, LoadsListEveryServerHostOnceWithoutSignIn) {
  auto r = srv().request("GET", "api.m2.localhost", "/servers/load");
  ASSERT_EQ(r.status, 200);
  auto list = r.json();
  ASSERT_TRUE(list.is_array());
  std::set<std::string> hosts;
  for (auto& e : list) {
    // insert(...).second is false for a host already seen, so each host may appear only once.
    EXPECT_TRUE(hosts.insert(e.at("host").get<std::string>()).second);
    double load = e.at("load").get<double>();
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 1.0);
  }
  EXPECT_TRUE(hosts.count("ru-msk.nodes.localhost"));
  EXPECT_TRUE(hosts.count("fi-hel.nodes.localhost"));
}

TEST_F(Accounts, ReferralFigures) {
  auto r = get("/me/referral", srv().tokenFor("user@quorvel.test")).json();
  EXPECT_EQ(r.at("code"), "QUSER7");
  EXPECT_EQ(r.at("link"), "https://m1.localhost:" + std::to_string(srv().port()) + "/r/QUSER7");
  EXPECT_EQ(r.at("bonus_days"), 14);
  EXPECT_EQ(r.at("invited"), 3);
  // Earned days must equal paid times 14, the same figure as bonus_days.
  EXPECT_EQ(r.at("earned_days").get<int>(), r.at("paid").get<int>() * 14);
  auto page = srv().request("GET", "m1.localhost", "/r/QUSER7");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("QUSER7"), std::string::npos);
}

TEST_F(Accounts, ManifestPointsAtThePackageOnTheRequestMirror) {
  auto m = srv().request("GET", "m2.localhost", "/app-version.json").json();
  // Without command-line options the manifest carries build 1 and version 1.0.0, and its linux URL
  // sits on the mirror the request came to.
  EXPECT_EQ(m.at("build"), 1);
  EXPECT_EQ(m.at("version"), "1.0.0");
  EXPECT_EQ(m.at("urls").at("linux"),
            "https://m2.localhost:" + std::to_string(srv().port()) + "/download/Quorvel-linux-amd64.deb");
  // No package given on the command line: the address answers 404.
  EXPECT_EQ(srv().request("GET", "m2.localhost", "/download/Quorvel-linux-amd64.deb").status, 404);
}

TEST_F(Accounts, SitePagesAndPaymentSection) {
  auto start = srv().request("GET", "m1.localhost", "/");
  EXPECT_EQ(start.status, 200);
  EXPECT_EQ(start.header("content-type").rfind("text/html", 0), 0u);
  // The start page must contain an element with id "pay".
  EXPECT_NE(start.body.find("id=\"pay\""), std::string::npos);
  EXPECT_EQ(srv().request("GET", "m1.localhost", "/dlya-biznesa/").status, 200);
}

TEST(DevServerOptions, ExtraLinksComeFirstInEverySubscription) {
  const std::string extra1 = "vless://11111111-1111-4111-8111-111111111111@127.0.0.1:20443?security=none&type=tcp#Demo";
  const std::string extra2 = "vless://22222222-2222-4222-8222-222222222222@127.0.0.1:20444?security=none#Demo2";
  // A server of its own, started with two --extra-link options.
  DevServer srv({"--extra-link", extra1, "--extra-link", extra2});
  // The expired account is included because extra links are added before the activity check and so
  // reach every account.
  for (const char* email : {"user@quorvel.test", "expired@quorvel.test"}) {
    SCOPED_TRACE(email);
    auto links = decodeDocument(fetchSubscription(srv, srv.tokenFor(email)).body);
    ASSERT_GE(links.size(), 2u);
    EXPECT_EQ(links[0], extra1);
    EXPECT_EQ(links[1], extra2);
  }
}

TEST(DevServerOptions, ManifestAndPackageFromTheCommandLine) {
  quorvel::test::TempDir dir;
  std::string package = dir.file("q.deb");
  std::string bytes(300000, '\0');
  // Each byte is i*7 cut to a char. Since 7 shares no factor with 256, every byte value occurs,
  // zero among them: i=40 gives 280, which is stored as 24.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  quorvel::test::writeFile(package, bytes);
  DevServer srv({"--app-build", "42", "--app-version", "2.0.0", "--package", package});
  auto m = srv.request("GET", "m3.localhost", "/app-version.json").json();
  EXPECT_EQ(m.at("build"), 42);
  EXPECT_EQ(m.at("version"), "2.0.0");
  auto dl = srv.request("GET", "m3.localhost", "/download/Quorvel-linux-amd64.deb");
  ASSERT_EQ(dl.status, 200);
  // Length and body are compared byte for byte, so the download must carry the zero bytes intact.
  EXPECT_EQ(dl.header("content-length"), std::to_string(bytes.size()));
  EXPECT_EQ(dl.body, bytes);
}

// Data written through the API survives a restart on the same state folder;
// the token itself is never written down.
TEST(DevServerState, SurvivesARestartAndKeepsNoTokensInTheClear) {
  quorvel::test::TempDir dir;
  std::string token;
  std::string firstCa;
  {
    DevServer srv({"--state-dir", dir.path()});
    // The CA file of the first run is kept so the second run can be compared with it.
    firstCa = quorvel::test::readFile(srv.caFile());
    token = srv.tokenFor("persist@quorvel.test");
    Json ticket = {{"subject", "Сохранится?"}, {"text", "Проверка"}};
    ASSERT_EQ(srv.api("POST", "/support/tickets", token, &ticket).status, 200);
  }
  std::string state = quorvel::test::readFile(dir.file("state.json"));
  EXPECT_NE(state.find("persist@quorvel.test"), std::string::npos);
  EXPECT_EQ(state.find(token), std::string::npos);
  {
    DevServer srv({"--state-dir", dir.path()});
    EXPECT_EQ(quorvel::test::readFile(srv.caFile()), firstCa);  // the CA is reused
    auto tickets = srv.api("GET", "/support/tickets", token);
    ASSERT_EQ(tickets.status, 200);
    // The second run on the same folder finds the ticket using the token issued by the first run.
    ASSERT_EQ(tickets.json().size(), 1u);
    EXPECT_EQ(tickets.json()[0].at("subject"), "Сохранится?");
  }
}

TEST(DevServerState, UnreadableStateIsMovedAsideNotOverwritten) {
  quorvel::test::TempDir dir;
  quorvel::test::writeFile(dir.file("state.json"), "{ this is not json");
  DevServer srv({"--state-dir", dir.path()});
  // The server still starts, and the seeded user can sign in.
  EXPECT_EQ(srv.api("GET", "/me", srv.tokenFor("user@quorvel.test")).status, 200);
  GDir* d = g_dir_open(dir.path().c_str(), 0, nullptr);
  ASSERT_NE(d, nullptr);
  bool kept = false;
  // Any file named state.json.broken-<suffix> counts, as long as it holds the broken text
  // unchanged.
  while (const char* name = g_dir_read_name(d))
    if (std::string(name).rfind("state.json.broken-", 0) == 0)
      kept = quorvel::test::readFile(dir.file(name)) == "{ this is not json";
  g_dir_close(d);
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace quorvel::devserver::test
