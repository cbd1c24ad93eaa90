// The plain documents: subscription text, load list, update manifest, and
// the JSON decoding every answer passes through.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/documents.h"
#include "api/endpoints.h"

namespace quorvel {
namespace {

std::string base64(const std::string& text) {
  // GLib's standard alphabet with padding. The returned string is newly allocated, so it is copied
  // and then freed.
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = b;
  g_free(b);
  return out;
}

// The text is split on "\n" only, so a preceding "\r" stays on its line. Lines that are empty or
// only whitespace are dropped, and other lines keep their surrounding spaces. Percent-escapes and
// UTF-8 are left as they are.
TEST(Subscription, LinesKeepTheirEndsAndBlankOnesAreDropped) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"vless://a\r\nvless://b\r\n", {"vless://a\r", "vless://b\r"}},
      {"vless://a\nvless://b", {"vless://a", "vless://b"}},
      {"\n\n  \r\nvless://a\n \t \nhy2://b\n", {"vless://a", "hy2://b"}},
      {"  vless://a  \n", {"  vless://a  "}},
      {"", {}},
      {"vless://x#%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0 Москва\n", {"vless://x#%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0 Москва"}},
  };
  for (const auto& c : cases) EXPECT_EQ(readSubscription(base64(c.text)), c.lines) << c.text;
  // White space around the Base64 text is not part of it.
  EXPECT_EQ(readSubscription("\r\n  " + base64("vless://a\n") + "\n"), std::vector<std::string>{"vless://a"});
}

TEST(Subscription, FormatErrorsAreRaised) {
  std::string good = base64("vless://a\n");
  // Cut padding, foreign characters, an HTML page, a space inside the text, and decoded bytes that
  // are not UTF-8 each raise Exception.
  const std::string bad[] = {
      good.substr(0, good.size() - 1),        // padding cut off
      "dmxlc3M6Ly9h!!==",                      // not Base64
      "<html><body>blocked</body></html>",     // a middlebox page
      good.substr(0, 4) + " " + good.substr(4),  // a space inside
      base64("\xff\xfe broken utf-8"),
  };
  for (const auto& text : bad) EXPECT_THROW(readSubscription(text), Exception) << text;
  // The url-safe alphabet is Base64 as well.
  EXPECT_EQ(readSubscription(base64("vless://é\n")), std::vector<std::string>{"vless://é"});
}

// Padding is allowed only as one or two '=' closing the last group; both
// alphabets decode to the same bytes.
TEST(Subscription, Base64PaddingAndAlphabets) {
  struct Case {
    std::string body;
    std::optional<std::string> text;  // none: a format error
  };
  // '-' and '+' decode to the same byte, as do '_' and '/', and an empty body gives no lines.
  // Rejected: more than two '=', an '=' not at the end, data after padding, an extra '=' after a
  // full group, and a non-ASCII byte or '.'.
  const Case cases[] = {
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"YWJjZA==", "abcd"},
      {"Pz8-", "?\?>"},
      {"Pz8+", "?\?>"},
      {"Pz8_", "??\x3f"},
      {"Pz8/", "??\x3f"},
      {"", ""},
      {"Y===", std::nullopt},
      {"====", std::nullopt},
      {"YQ=a", std::nullopt},
      {"YQ==YWJj", std::nullopt},
      {"YW=j", std::nullopt},
      {"=WJj", std::nullopt},
      {"YWJj=", std::nullopt},
      {"YW\x80j", std::nullopt},
      {"YW.j", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    if (!c.text) {
      EXPECT_THROW(readSubscription(c.body), Exception);
    } else if (c.text->empty()) {
      EXPECT_TRUE(readSubscription(c.body).empty());
    } else {
      EXPECT_EQ(readSubscription(c.body), std::vector<std::string>{*c.text});
    }
  }
  // Every length of the last group, against GLib's encoder.
  std::string all;
  // '!' + i % 90 stays between '!' and 'z', so each prefix has no line break and decodes to
  // exactly one line. Lengths 1 to 39 cover every remainder modulo 3.
  for (int i = 1; i < 200; ++i) all += char('!' + i % 90);
  for (size_t len = 1; len < 40; ++len)
    EXPECT_EQ(readSubscription(base64(all.substr(0, len))), std::vector<std::string>{all.substr(0, len)}) << len;
}

TEST(ServerLoads, LaterEntriesWinAndShapesAreChecked) {
  // For a repeated host the later entry wins: "a" ends at 0.75. An integer load reads as a double.
  auto loads = readServerLoads(R"([{"host":"a","load":0.5},{"host":"b","load":1},{"host":"a","load":0.75}])");
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_DOUBLE_EQ(loads["a"], 0.75);
  EXPECT_DOUBLE_EQ(loads["b"], 1.0);
  EXPECT_TRUE(readServerLoads("[]").empty());
  // The top level must be an array of objects with a string host and a numeric load. Anything
  // else, including empty text, is a RecordError.
  for (const std::string bad : {R"({"host":"a","load":1})", R"([{"load":1}])", R"([{"host":"a","load":"x"}])",
                                R"([1])", "not json", ""}) {
    EXPECT_THROW(readServerLoads(bad), RecordError) << bad;
  }
}

class ManifestTest : public ::testing::Test {
 protected:
  // Remembering m3 makes it the domain in use, so mirror addresses in manifests are moved onto m3.
  void SetUp() override { endpoints.remember("m3.localhost"); }
  std::optional<AppUpdate> readUpdateManifest(const std::string& body, long long currentBuild) {
    return quorvel::readUpdateManifest(body, currentBuild, endpoints);
  }
  Endpoints endpoints{EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, 443, ""}};
};

TEST_F(ManifestTest, NewerBuildsOnly) {
  const std::string manifest = R"({"build":42,"version":"2.5.0","urls":{"linux":"https://dl.m1.localhost/q.deb"}})";
  // An update exists only when the manifest build is greater than the current build: an equal or
  // older build gives none.
  EXPECT_EQ(readUpdateManifest(manifest, 42), std::nullopt);
  EXPECT_EQ(readUpdateManifest(manifest, 50), std::nullopt);
  auto u = readUpdateManifest(manifest, 41);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->build, 42);
  EXPECT_EQ(u->version, "2.5.0");
  EXPECT_EQ(u->url, "https://dl.m3.localhost/q.deb");  // moved onto the domain in use
}

TEST_F(ManifestTest, AddressRules) {
  struct Case {
    std::string manifest;
    std::string url;
    std::string version;
  };
  // A missing, null, non-object or non-string linux address, or one for another platform only,
  // gives the site on the domain in use, and the version defaults to empty. An https address on a
  // foreign host is kept, with the scheme matched case-insensitively.
  const Case cases[] = {
      {R"({"build":2})", "https://m3.localhost", ""},
      {R"({"build":2,"urls":null})", "https://m3.localhost", ""},
      {R"({"build":2,"urls":[]})", "https://m3.localhost", ""},
      {R"({"build":2,"urls":{"linux":5}})", "https://m3.localhost", ""},
      {R"({"build":2,"urls":{"windows":"https://m1.localhost/x.exe"}})", "https://m3.localhost", ""},
      {R"({"build":2.9,"version":"x","urls":{"linux":"https://cdn.example/q.deb"}})", "https://cdn.example/q.deb",
       "x"},
      {R"({"build":2,"urls":{"linux":"HTTPS://cdn.example/q.deb"}})", "HTTPS://cdn.example/q.deb", ""},
      // Only https is ever opened or fetched: anything else is the site.
      {R"({"build":2,"urls":{"linux":"file:///etc/passwd"}})", "https://m3.localhost", ""},
      {R"({"build":2,"urls":{"linux":"smb://share.example/q.deb"}})", "https://m3.localhost", ""},
      {R"({"build":2,"urls":{"linux":"http://dl.m1.localhost/q.deb"}})", "https://m3.localhost", ""},
      {R"({"build":2,"urls":{"linux":"javascript:alert"}})", "https://m3.localhost", ""},
  };
  for (const auto& c : cases) {
    auto u = readUpdateManifest(c.manifest, 1);
    ASSERT_TRUE(u) << c.manifest;
    EXPECT_EQ(u->url, c.url) << c.manifest;
    EXPECT_EQ(u->version, c.version);
  }
  EXPECT_EQ(readUpdateManifest(R"({"build":2.9})", 2), std::nullopt);  // 2.9 cut to 2
}

TEST_F(ManifestTest, ASizeBoundsTheDownload) {
  // A positive size is kept, a size of 0 counts as none, and a non-numeric size throws.
  EXPECT_EQ(readUpdateManifest(R"({"build":2,"size":1048576})", 1)->size, 1048576);
  EXPECT_EQ(readUpdateManifest(R"({"build":2})", 1)->size, std::nullopt);
  EXPECT_EQ(readUpdateManifest(R"({"build":2,"size":0})", 1)->size, std::nullopt);
  EXPECT_ANY_THROW(readUpdateManifest(R"({"build":2,"size":"big"})", 1));
}

TEST_F(ManifestTest, MalformedManifestsRaise) {
  // Missing or string build, a non-object, HTML, a non-string version and an unparsable linux
  // address each throw.
  for (const std::string bad : {R"({})", R"({"build":"2"})", R"([])", "<html/>", R"({"build":2,"version":3})",
                                R"({"build":2,"urls":{"linux":"not a url"}})"}) {
    EXPECT_ANY_THROW(readUpdateManifest(bad, 1)) << bad;
  }
}

// An answer of many objects once took the callback parser minutes on the one
// loop; it must decode in a blink. Run aside with a generous watchdog, so the
// old behaviour fails the test instead of hanging the suite.
TEST(JsonDecoding, AHugeAnswerOfManyObjectsDoesNotFreeze) {
  std::string body = "[";
  // A million empty objects come to about 3 MB.
  for (int i = 0; i < 1'000'000; ++i) body += i ? ",{}" : "{}";
  body += "]";
  ASSERT_GT(body.size(), 2'900'000u);
  auto done = std::make_shared<std::promise<std::size_t>>();
  auto result = done->get_future();
  // The detached thread owns copies of the body and the promise, so it can outlive this test if
  // decoding hangs, while the 60 s wait bounds the test itself.
  std::thread([body, done] {
    auto v = decodeJson(body);
    done->set_value(v ? v->size() : 0);
  }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "decoding froze";
  EXPECT_EQ(result.get(), 1'000'000u);
}

TEST(JsonDecoding, NumbersOutOfRangeAreAnUnreadableAnswer) {
  // Numbers beyond double range make decodeJson return nothing and decodeJsonOrFail raise
  // RecordError. 1e300 still fits.
  for (const std::string body : {"1e400", R"({"expire":1e400})", R"([-1e999])"}) {
    EXPECT_EQ(decodeJson(body), std::nullopt) << body;
    EXPECT_THROW(decodeJsonOrFail(body), RecordError) << body;
  }
  EXPECT_TRUE(decodeJson("1e300"));
}

TEST(JsonDecoding, DepthIsCountedOutsideStrings) {
  // Nesting is limited to 128 levels: 128 brackets decode and 129 do not. Brackets inside strings,
  // including those after an escaped quote, are not counted.
  std::string brackets(500, '[');
  EXPECT_TRUE(decodeJson("\"" + brackets + "\""));
  EXPECT_TRUE(decodeJson(R"(["\\\"[[[["])"));
  EXPECT_TRUE(decodeJson(std::string(128, '[') + std::string(128, ']')));
  EXPECT_EQ(decodeJson(std::string(129, '[') + std::string(129, ']')), std::nullopt);
  EXPECT_EQ(decodeJson(std::string(64, '{') + "}"), std::nullopt);  // unbalanced is no JSON either
}

TEST(JsonDecoding, OnlyUtf8JsonOfSaneDepth) {
  EXPECT_TRUE(decodeJson(R"({"a":[1,2,{"b":null}]})"));
  EXPECT_TRUE(decodeJson("[]"));
  // Empty text, an invalid UTF-8 byte inside a string, and trailing text after a complete value
  // are all rejected. 100000 levels fail on depth.
  EXPECT_EQ(decodeJson(""), std::nullopt);
  EXPECT_EQ(decodeJson("{\"a\":\"\xff\"}"), std::nullopt);
  EXPECT_EQ(decodeJson("{\"a\":1} trailing"), std::nullopt);
  EXPECT_TRUE(decodeJson(std::string(100, '[') + std::string(100, ']')));
  EXPECT_EQ(decodeJson(std::string(100000, '[') + std::string(100000, ']')), std::nullopt);
  EXPECT_THROW(decodeJsonOrFail("nope"), RecordError);
}

}  // namespace
}  // namespace quorvel
