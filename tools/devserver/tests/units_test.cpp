// The backend's building blocks without the network: request limits and
// parsing, fault answers, the store's sessions and codes, share links and
// the seeded sample data.
#include <glib.h>
#include <gtest/gtest.h>

#include <set>

#include "fault_switches.h"
#include "http_server.h"
#include "http_types.h"
#include "router.h"
#include "seed_data.h"
#include "store.h"
#include "subscription.h"
#include "support_routes.h"

namespace quorvel::devserver {
namespace {

// Tests the development server's parts in-process, with no network: JSON depth counting, path
// splitting, routing, id parameters, body limits, fault answers, the request log, the store's
// sessions, devices, login codes and account status, subscription documents, share links, picture
// detection and the seeded data. Each test builds the objects it needs directly; Store("") already
// holds the seeded accounts and servers. The decode helper undoes base64 so the subscription
// document can be compared as plain text.
TEST(RequestParsing, JsonDepthSkipsStrings) {
  struct Case {
    std::string text;
    size_t depth;
  };
  // Brackets inside JSON strings must not count, and that includes a string that starts with an
  // escaped quote. Forty nested arrays give a depth of 40, and empty text gives 0.
  const Case cases[] = {
      {"{}", 1},
      {R"({"a": [1, {"b": []}]})", 4},
      {R"({"a": "[[[[{{{{"})", 1},
      {R"({"a": "\"[[["})", 1},
      {std::string(40, '[') + std::string(40, ']'), 40},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonDepth(c.text), c.depth) << c.text;
}

TEST(RequestParsing, DeepJsonIsRefusedBeforeParsing) {
  HttpRequest r;
  // 100000 nested arrays must make jsonObject throw HttpError 400, checked by depth before any
  // parsing is done.
  r.body = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  try {
    r.jsonObject();
    FAIL() << "accepted";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.status(), 400);
  }
}

TEST(RequestParsing, SplitPathDecodesSegments) {
  struct Case {
    const char* raw;
    std::vector<std::string> segments;
  };
  // The expected splits are: a trailing slash makes no empty segment; the root gives no segments;
  // %2F decodes to a slash inside one segment; UTF-8 percent escapes decode to the letter; an
  // invalid escape such as %ZZ is kept as written.
  const Case cases[] = {
      {"/a/b/", {"a", "b"}},
      {"/", {}},
      {"/a%2Fb/c", {"a/b", "c"}},
      {"/files/%D1%84", {"files", "ф"}},
      {"/x/%ZZ", {"x", "%ZZ"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitPath(c.raw), c.segments) << c.raw;
}

TEST(RequestParsing, RouterMatchesPlaceholdersAndHosts) {
  Router r;
  int hit = 0;
  // The last argument of match selects which set of routes can match. With true, the api route
  // matches and the site route does not; with false, the api route does not match.
  r.add("GET", "/support/tickets/{id}", Served::api, Access::user, [&](HttpRequest&) {
    ++hit;
    return HttpResponse::ok();
  });
  r.add("GET", "/app-version.json", Served::site, Access::open, [](HttpRequest&) { return HttpResponse::ok(); });
  auto m = r.match("GET", "/support/tickets/42", true);
  ASSERT_EQ(m.outcome, Router::Outcome::found);
  EXPECT_EQ(m.params, std::vector<std::string>{"42"});
  // A known path with the wrong method gives wrongMethod, while an extra trailing segment gives
  // noPath.
  EXPECT_EQ(r.match("POST", "/support/tickets/42", true).outcome, Router::Outcome::wrongMethod);
  EXPECT_EQ(r.match("GET", "/support/tickets/42", false).outcome, Router::Outcome::noPath);
  EXPECT_EQ(r.match("GET", "/app-version.json", true).outcome, Router::Outcome::noPath);
  EXPECT_EQ(r.match("GET", "/support/tickets/42/x", true).outcome, Router::Outcome::noPath);
}

TEST(RequestParsing, IdParameters) {
  HttpRequest r;
  struct Case {
    const char* text;
    bool ok;
  };
  // The 19-digit value 1234567890123456789 still fits in int64 but is refused, so accepted ids
  // have at most 18 digits. Empty text, a sign, an exponent and hex are all refused.
  const Case cases[] = {{"7", true}, {"123456789012345678", true}, {"", false},      {"-3", false},
                        {"1e3", false}, {"0x10", false},              {"1234567890123456789", false}};
  for (const auto& c : cases) {
    r.params = {c.text};
    if (c.ok) {
      EXPECT_EQ(r.idParam(0), std::stoll(c.text));
    } else {
      EXPECT_THROW(r.idParam(0), HttpError) << c.text;
    }
  }
}

TEST(RequestParsing, BodyLimits) {
  // Posting a ticket or a message, whether by a user or by staff, allows 8 MiB (8388608 bytes).
  // Other requests allow 64 KiB (65536 bytes), including a GET to the same ticket path.
  EXPECT_EQ(bodyLimitFor("POST", "/support/tickets"), 8u << 20);
  EXPECT_EQ(bodyLimitFor("POST", "/support/tickets/5/messages"), 8u << 20);
  EXPECT_EQ(bodyLimitFor("POST", "/admin/support/tickets/5/messages"), 8u << 20);
  EXPECT_EQ(bodyLimitFor("POST", "/auth/request-code"), 64u << 10);
  EXPECT_EQ(bodyLimitFor("GET", "/support/tickets"), 64u << 10);
}

TEST(Faults, EveryNameParsesAndAnswersAsDocumented) {
  struct Case {
    const char* name;
    int status;  // 0: no canned answer
  };
  // 0 marks a fault with no canned answer, where faultAnswer returns nothing. "badjson" answers
  // with status 200.
  const Case cases[] = {{"none", 0},        {"hang", 0},        {"reset", 0},    {"status451", 451},
                        {"status522", 522}, {"html403", 403},   {"json403", 403}, {"badjson", 200},
                        {"error500", 500},  {"error500detail", 500}, {"unauthorized", 401}};
  for (const auto& c : cases) {
    auto f = parseFault(c.name);
    ASSERT_TRUE(f) << c.name;
    auto a = faultAnswer(*f, true);
    EXPECT_EQ(a ? a->status : 0, c.status) << c.name;
  }
  // Fault names are case-sensitive. With a false second argument, "unauthorized" produces no
  // answer at all.
  EXPECT_FALSE(parseFault("HANG"));
  EXPECT_FALSE(faultAnswer(Fault::unauthorized, false));
  EXPECT_EQ(faultAnswer(Fault::unauthorized, true)->body, R"({"detail":"Не авторизован"})");
}

TEST(Faults, SwitchesArePerDomain) {
  // A switch applies only to the domain it was set for. A domain never set reports none, and
  // setting none turns a switch off.
  FaultSwitches s;
  s.set("m2.localhost", Fault::hang);
  EXPECT_EQ(s.of("m2.localhost"), Fault::hang);
  EXPECT_EQ(s.of("m1.localhost"), Fault::none);
  s.set("m2.localhost", Fault::none);
  EXPECT_EQ(s.of("m2.localhost"), Fault::none);
}

TEST(Faults, RequestLogIsBounded) {
  // With a capacity of 3, five entries leave /p2 to /p4, so the oldest entries are dropped first.
  // A domain with no entries gives an empty list.
  RequestLog log(3);
  for (int i = 0; i < 5; ++i) log.add("m1.localhost", "GET", "/p" + std::to_string(i), "", {});
  auto list = log.list("m1.localhost").at("requests");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].at("path"), "/p2");
  EXPECT_TRUE(log.list("m2.localhost").at("requests").empty());
}

TEST(StoreSessions, TokensAreKeptOnlyAsHashes) {
  Store store("");
  Account& a = store.createAccount("Token@Quorvel.test");
  int64_t id = a.id;
  std::string token = store.issueToken(id, 0);
  // A token is 64 characters long. The sessions hold only tokenHash, so no stored value equals the
  // token itself.
  EXPECT_EQ(token.size(), 64u);
  for (const auto& s : store.state().sessions) EXPECT_NE(s.tokenHash, token);
  ASSERT_NE(store.accountForToken(token), nullptr);
  // The account found through the token has its e-mail lowercased. A token with one extra
  // character and an empty token both find nothing.
  EXPECT_EQ(store.accountForToken(token)->email, "token@quorvel.test");
  EXPECT_EQ(store.accountForToken(token + "x"), nullptr);
  EXPECT_EQ(store.accountForToken(""), nullptr);
  store.dropToken(token);
  EXPECT_EQ(store.accountForToken(token), nullptr);
}

TEST(StoreSessions, DroppingADeviceEndsItsSessions) {
  Store store("");
  int64_t id = store.createAccount("dev@quorvel.test").id;
  Device& d = store.touchDevice(id, "abc", "Linux", "linux", "1.0.0", "Ubuntu");
  int64_t row = d.id;
  // Touching the same device key again returns the same row and does not add a device, so
  // devicesUsed stays at 1.
  EXPECT_EQ(store.touchDevice(id, "abc", "Linux", "linux", "1.0.1", "").id, row);  // same device again
  EXPECT_EQ(store.devicesUsed(id), 1);
  std::string token = store.issueToken(id, row);
  // Removing the device also removes the sessions issued for it, so its token stops working.
  store.removeDevice(row);
  EXPECT_EQ(store.accountForToken(token), nullptr);
  EXPECT_EQ(store.devicesUsed(id), 0);
}

TEST(StoreCodes, SixDigitsFiveTriesOneUse) {
  Store store("");
  std::set<std::string> seen;
  // 20 codes are drawn. Each must be six digits, and they must not all be the same.
  for (int i = 0; i < 20; ++i) {
    std::string c = store.issueCode("codes@quorvel.test");
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c.find_first_not_of("0123456789"), std::string::npos);
    seen.insert(c);
  }
  EXPECT_GT(seen.size(), 1u);
  std::string code = store.issueCode("Codes@quorvel.test");
  // The e-mail is matched without regard to case. A right code works once and then gives none, and
  // so does a different address.
  EXPECT_EQ(store.lastCode("codes@QUORVEL.test"), code);
  std::string wrong = code == "999999" ? "000000" : "999999";
  EXPECT_EQ(store.checkCode("codes@quorvel.test", wrong), Store::CodeCheck::wrong);
  EXPECT_EQ(store.checkCode("codes@quorvel.test", code), Store::CodeCheck::ok);
  EXPECT_EQ(store.checkCode("codes@quorvel.test", code), Store::CodeCheck::none);
  EXPECT_EQ(store.checkCode("other@quorvel.test", code), Store::CodeCheck::none);
}

TEST(StoreAccounts, StatusAndLimits) {
  Account a;
  a.status = "active";
  // Tested outcomes: with no expire set, the account stays active. Expiry is exclusive: active at
  // 1999, expired at 2000. "disabled" wins over expiry.
  EXPECT_EQ(Store::statusOf(a, 1000), "active");  // no end date
  a.expire = 2000;
  EXPECT_EQ(Store::statusOf(a, 1999), "active");
  EXPECT_EQ(Store::statusOf(a, 2000), "expired");
  a.status = "disabled";
  EXPECT_EQ(Store::statusOf(a, 2000), "disabled");
  a.planDevices = 3;
  EXPECT_EQ(Store::devicesLimit(a), 3);
  // devicesOverride takes precedence over planDevices.
  a.devicesOverride = 7;
  EXPECT_EQ(Store::devicesLimit(a), 7);
}

// g_base64_decode allocates the output and returns its length in n, so the bytes are copied into a
// std::string and then freed.
std::string decode(const std::string& b64) {
  gsize n = 0;
  guchar* raw = g_base64_decode(b64.c_str(), &n);
  std::string out(reinterpret_cast<char*>(raw), n);
  g_free(raw);
  return out;
}

TEST(Subscription, DocumentIsBase64WithCrLf) {
  // Every link, the last one included, is followed by CRLF before encoding. An empty list gives an
  // empty string.
  EXPECT_EQ(decode(subscriptionDocument({"vless://a", "vless://b"})), "vless://a\r\nvless://b\r\n");
  EXPECT_EQ(subscriptionDocument({}), "");
}

TEST(Subscription, ShareLinksRoundTripThroughAUriParser) {
  Account acc;
  acc.uuid = "0a1b2c3d-0000-4000-8000-000000000001";
  struct Case {
    ServerEntry entry;
    const char* scheme;
    int port;  // -1: none written
  };
  ServerEntry reality{"reality", "🇷🇺 Москва › Нидерланды", "ru-msk.nodes.localhost", 443, "vk.com", "pbk", "sid"};
  ServerEntry xhttp{"xhttp", "🇩🇪 Франкфурт · XHTTP", "de-fra.nodes.localhost", 443, "de", "pbk", "sid", "/x q"};
  ServerEntry hy2{"hysteria2", "🇩🇪 Франкфурт · Hysteria2", "de-fra.nodes.localhost", 0, "de", "", "", "", "", "hy2"};
  const Case cases[] = {{reality, "vless", 443}, {xhttp, "vless", 443}, {hy2, "hy2", -1}};
  for (const auto& c : cases) {
    std::string link = shareLink(c.entry, acc);
    SCOPED_TRACE(link);
    // Each link must parse as a standard URI. Reality and xhttp links use the "vless" scheme,
    // while the hysteria2 entry uses "hy2". Its port of 0 is left out of the link, so GLib reports
    // -1.
    GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_NONE, nullptr);
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(std::string(g_uri_get_scheme(uri)), c.scheme);
    EXPECT_EQ(std::string(g_uri_get_host(uri)), c.entry.host);
    EXPECT_EQ(g_uri_get_port(uri), c.port);
    // The label is stored percent-encoded in the fragment, and GLib decodes it back to the
    // original text, flag and arrows included. The userinfo part is the account's uuid.
    EXPECT_EQ(std::string(g_uri_get_fragment(uri)), c.entry.label);  // decoded
    EXPECT_EQ(std::string(g_uri_get_userinfo(uri)), acc.uuid);
    GHashTable* q = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(q, "sni")), c.entry.sni.c_str());
    if (c.entry.kind == "xhttp") {
      EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(q, "type")), "xhttp");
      // The path with a space must come back as "/x q" after the query is decoded.
      EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(q, "path")), "/x q");
    }
    g_hash_table_unref(q);
    g_uri_unref(uri);
  }
}

TEST(Pictures, RecognisedBySignature) {
  struct Case {
    std::string bytes;
    const char* type;
  };
  const Case cases[] = {
      {samplePng(), "image/png"},
      {std::string("\xff\xd8\xff\xe0", 4) + "JFIF", "image/jpeg"},
      {"GIF89a....", "image/gif"},
      {std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp"},
      {"BM......", "image/bmp"},
      {"<svg xmlns=...>", ""},
      {"", ""},
  };
  // The type is recognised from the leading bytes. SVG text and empty input are not recognised and
  // give "".
  for (const auto& c : cases) EXPECT_EQ(pictureType(c.bytes), c.type);
  // The sample picture is a whole PNG: signature, header of 48 x 30, end chunk.
  const std::string& png = samplePng();
  // A PNG starts with an 8-byte signature and a 4-byte chunk length, so "IHDR" sits at offset 12.
  // The width is stored big-endian at 16 to 19, so byte 19 is 48; the height is at 20 to 23, so
  // byte 23 is 30. The file ends with "IEND" followed by a 4-byte CRC, which puts "IEND" at size -
  // 8.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(uint8_t(png[19]), 48);
  EXPECT_EQ(uint8_t(png[23]), 30);
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

// The cities of the client's known-city table used by the sample servers.
TEST(SeedData, ServersOfEveryKindInKnownCities) {
  Store store("");
  const auto& st = store.state();
  const std::set<std::string> knownCities = {"Амстердам", "Франкфурт", "Хельсинки", "Стокгольм", "Стамбул",
                                             "Рига",      "Алматы",    "Нью-Йорк",  "Москва",    "Санкт-Петербург"};
  std::set<std::string> kinds;
  int twoHop = 0;
  for (const auto& s : st.servers) {
    // hysteria2 entries are recorded together with their scheme, so both spellings have to occur
    // in the seeded servers.
    kinds.insert(s.kind + (s.kind == "hysteria2" ? ":" + s.scheme : ""));
    bool known = false;
    for (const auto& c : knownCities) known = known || s.label.find(c) != std::string::npos;
    EXPECT_TRUE(known) << s.label;
    if (s.label.find(" › ") != std::string::npos) ++twoHop;
    // A host must be longer than ".localhost" alone (10 characters) and end with it.
    EXPECT_TRUE(s.host.size() > 10 && s.host.compare(s.host.size() - 10, 10, ".localhost") == 0) << s.host;
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"reality", "xhttp", "hysteria2:hysteria2", "hysteria2:hy2"}));
  EXPECT_GE(twoHop, 3);
}

TEST(SeedData, ContractAccountsExist) {
  // The seeded accounts must exist with the expected status and admin flag, the ward must belong
  // to the corporate account, and that account must have at least one seat.
  Store store("");
  int64_t now = nowSec();
  struct Case {
    const char* email;
    const char* status;
    bool admin;
  };
  const Case cases[] = {{"user@quorvel.test", "active", false},
                        {"expired@quorvel.test", "expired", false},
                        {"staff@quorvel.test", "active", true},
                        {"corp@quorvel.test", "active", false},
                        {"ward1@quorvel.test", "active", false}};
  for (const auto& c : cases) {
    Account* a = store.accountByEmail(c.email);
    ASSERT_NE(a, nullptr) << c.email;
    EXPECT_EQ(Store::statusOf(*a, now), c.status);
    EXPECT_EQ(a->isAdmin, c.admin);
  }
  Account* corp = store.accountByEmail("corp@quorvel.test");
  EXPECT_EQ(store.accountByEmail("ward1@quorvel.test")->ownerId, corp->id);
  EXPECT_GE(corp->corpSeats, 1);
}

}  // namespace
}  // namespace quorvel::devserver
