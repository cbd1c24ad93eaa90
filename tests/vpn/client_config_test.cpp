// The finished core configuration: local inbounds and split routing on top of
// the document of a share link, compared as whole documents.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "vpn/client_config.h"
#include "vpn/split_routing.h"
#include "vpn/xray_link.h"

namespace quorvel {
namespace {

using nlohmann::ordered_json;

// Parses a literal with nlohmann's parser, which throws on malformed text, so a typo in one of
// these literals stops the test instead of comparing against a wrong document. The ordered type
// keeps keys in insertion order, so dumps compare key order as well.
ordered_json J(const char* text) { return ordered_json::parse(text); }

// The two loopback inbounds every client document carries: SOCKS with UDP on 10808 and HTTP on
// 10809, both sniffing http and tls. Tests that use other ports change only the two port fields.
const char* const kLocalInbounds = R"([
  {"tag": "socks", "listen": "127.0.0.1", "port": 10808, "protocol": "socks", "settings": {"udp": true},
   "sniffing": {"enabled": true, "destOverride": ["http", "tls"]}},
  {"tag": "http", "listen": "127.0.0.1", "port": 10809, "protocol": "http",
   "sniffing": {"enabled": true, "destOverride": ["http", "tls"]}}])";

// These three rules come first whatever the flag: DNS queries on UDP 53 from in_proxy go to
// dns-out, private addresses go direct, and the ads list is blocked.
const char* const kBaseRules = R"([
  {"type": "field", "inboundTag": ["in_proxy"], "network": "udp", "port": "53", "outboundTag": "dns-out"},
  {"type": "field", "outboundTag": "direct", "ip": ["geoip:private"]},
  {"type": "field", "outboundTag": "block", "domain": ["geosite:category-ads"]}])";

// These are appended after the base rules only when bypassRu is true. The two proxy rules come
// before the two direct rules, and the documents must keep that order for the dump comparison to
// pass.
const char* const kRussianRules = R"([
  {"type": "field", "outboundTag": "proxy", "domain": ["geosite:youtube", "geosite:telegram", "geosite:whatsapp",
    "geosite:instagram", "geosite:facebook", "geosite:twitter", "geosite:discord", "geosite:signal", "geosite:tiktok",
    "domain:googlevideo.com", "domain:ytimg.com", "domain:viber.com", "domain:sms-activate.org"]},
  {"type": "field", "outboundTag": "proxy", "ip": ["91.108.4.0/22", "91.108.8.0/22", "91.108.12.0/22",
    "91.108.16.0/22", "91.108.20.0/22", "91.108.56.0/22", "149.154.160.0/20", "185.76.151.0/24", "31.13.24.0/21",
    "31.13.64.0/18", "66.220.144.0/20", "69.171.224.0/19", "129.134.0.0/16", "157.240.0.0/16", "173.252.64.0/18",
    "179.60.192.0/22", "185.60.216.0/22"]},
  {"type": "field", "outboundTag": "direct", "domain": ["geosite:category-ru", "regexp:\\.ru$", "regexp:\\.su$",
    "regexp:\\.xn--p1ai$"]},
  {"type": "field", "outboundTag": "direct", "ip": ["geoip:ru"]}])";

// The object that split routing puts at the front of dns.servers when bypassRu is on. Its four
// domain patterns are the same four as the direct domain rule in kRussianRules.
const char* const kRussianDns =
    R"({"address": "77.88.8.8", "domains": ["geosite:category-ru", "regexp:\\.ru$", "regexp:\\.su$", "regexp:\\.xn--p1ai$"],
        "skipFallback": true})";

// Gives the rules in the order split routing must write them: three base rules, then the four
// extra ones when the flag is set. That makes 7 rules with the flag and 3 without, and the 3 is
// the count the engine test checks.
ordered_json allRules(bool bypassRu) {
  ordered_json rules = J(kBaseRules);
  if (bypassRu) {
    for (auto& r : J(kRussianRules)) rules.push_back(r);
  }
  return rules;
}

// The tail every client document shares after its proxy outbound.
void appendLocalOutbounds(ordered_json& outbounds) {
  // Key order differs on purpose. The parser writes "direct" and "blackhole" with the tag first.
  // Split routing adds "block" and "dns-out" with the protocol first, as the empty-document test
  // shows.
  outbounds.push_back(J(R"({"tag": "direct", "protocol": "freedom", "settings": {"domainStrategy": "UseIPv4"}})"));
  outbounds.push_back(J(R"({"tag": "blackhole", "protocol": "blackhole"})"));
  outbounds.push_back(J(R"({"protocol": "blackhole", "tag": "block"})"));
  outbounds.push_back(J(R"({"protocol": "dns", "tag": "dns-out"})"));
}

// The expected document is built section by section in the order log, inbounds, outbounds, dns,
// routing. An ordered_json dumps in insertion order, so this order is part of what is checked.
TEST(ClientConfigTest, RealityVisionLinkInSmartMode) {
  const std::string link =
      "vless://0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90@nl1.example.net:443?type=tcp&security=reality"
      "&sni=www.microsoft.com&fp=chrome&pbk=Zx9pQk3Lr7&sid=6ba85179e30d4fc2&flow=xtls-rprx-vision#Амстердам";
  ordered_json expected = ordered_json::object();
  expected["log"] = J(R"({"access": "", "error": "", "loglevel": "error", "dnsLog": false})");
  expected["inbounds"] = J(kLocalInbounds);
  // The link's query maps here: sni becomes serverName, fp becomes fingerprint, pbk becomes
  // publicKey, sid becomes shortId, and flow goes into the user entry. The level of 8, encryption
  // none and the disabled mux appear whatever the link says.
  expected["outbounds"] = J(R"([{"tag": "proxy", "protocol": "vless",
    "settings": {"vnext": [{"address": "nl1.example.net", "port": 443, "users": [{"id": "0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90",
      "security": "auto", "level": 8, "encryption": "none", "flow": "xtls-rprx-vision"}]}]},
    "streamSettings": {"network": "tcp", "security": "reality", "tcpSettings": {"header": {"type": "none"}},
      "realitySettings": {"allowInsecure": true, "serverName": "www.microsoft.com", "fingerprint": "chrome", "show": false,
        "publicKey": "Zx9pQk3Lr7", "shortId": "6ba85179e30d4fc2", "spiderX": ""}},
    "mux": {"enabled": false, "concurrency": 8}}])");
  appendLocalOutbounds(expected["outbounds"]);
  expected["dns"] = ordered_json::object();
  // With the flag on, the extra server comes first, ahead of the two plain servers.
  expected["dns"]["servers"] = ordered_json::array({J(kRussianDns), "8.8.8.8", "8.8.4.4"});
  expected["dns"]["queryStrategy"] = "UseIPv4";
  // Each inner brace pair holds a string and a value, so nlohmann builds an object from this list
  // rather than an array.
  expected["routing"] = {{"domainStrategy", "IPIfNonMatch"}, {"rules", allRules(true)}};

  ordered_json doc = clientConfigDocument(xrayConfigFromLink(link), true);
  // Comparing indented dumps checks key order and makes a failure show the two documents as
  // readable text.
  EXPECT_EQ(expected.dump(2), doc.dump(2));
  // The text the core reads is the same document, compact.
  std::string text = clientConfig(xrayConfigFromLink(link), true);
  // clientConfig must give exactly the compact dump (indent -1) of the same document. The check on
  // the next line confirms that no newline slips in.
  EXPECT_EQ(text, expected.dump());
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// The userinfo is percent-decoded: "Qv%2Bauth%3D" becomes "Qv+auth=". Likewise pinSHA256
// "3F%3AA1%3A09" becomes "3F:A1:09". The obfs pair turns into a finalmask udp entry, and the alpn
// h3 is fixed rather than taken from the link.
TEST(ClientConfigTest, HysteriaLinkWithoutRussianRules) {
  const std::string link =
      "hysteria2://Qv%2Bauth%3D@fi1.example.net:20443?sni=edge.example.org&obfs=salamander&obfs-password=m4sk"
      "&pinSHA256=3F%3AA1%3A09#Хельсинки";
  ordered_json expected = ordered_json::object();
  expected["log"] = J(R"({"access": "", "error": "", "loglevel": "error", "dnsLog": false})");
  expected["inbounds"] = J(kLocalInbounds);
  expected["outbounds"] = J(R"([{"tag": "proxy", "protocol": "hysteria",
    "settings": {"version": 2, "address": "fi1.example.net", "port": 20443},
    "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "Qv+auth="}, "security": "tls",
      "tlsSettings": {"serverName": "edge.example.org", "alpn": ["h3"], "pinnedPeerCertSha256": "3F:A1:09"},
      "finalmask": {"udp": [{"type": "salamander", "settings": {"password": "m4sk"}}]}}}])");
  appendLocalOutbounds(expected["outbounds"]);
  // With the flag off, the dns section holds only the two plain servers, with no extra object in
  // front.
  expected["dns"] = J(R"({"servers": ["8.8.8.8", "8.8.4.4"], "queryStrategy": "UseIPv4"})");
  expected["routing"] = {{"domainStrategy", "IPIfNonMatch"}, {"rules", allRules(false)}};

  EXPECT_EQ(expected.dump(2), clientConfigDocument(xrayConfigFromLink(link), false).dump(2));
}

// The two extra arguments are the SOCKS port and then the HTTP port. The minimal link is enough,
// because only the inbounds are compared.
TEST(ClientConfigTest, PortsAreParameters) {
  ordered_json doc = clientConfigDocument(xrayConfigFromLink("vless://id@127.0.0.1:1"), false, 21080, 21081);
  ordered_json inbounds = J(kLocalInbounds);
  inbounds[0]["port"] = 21080;
  inbounds[1]["port"] = 21081;
  EXPECT_EQ(inbounds.dump(), doc["inbounds"].dump());
}

// ---- split routing on its own ----

ordered_json linkDocument() { return xrayConfigFromLink("vless://id@srv.example.com:443?security=tls&sni=s.example"); }

// Running split routing again on a finished document with the same flag must add nothing. That
// means no second rule set, no duplicate outbounds and no second front DNS server, for both flag
// values.
TEST(SplitRoutingTest, ApplyingTwiceChangesNothing) {
  for (bool bypassRu : {true, false}) {
    ordered_json once = clientConfigDocument(linkDocument(), bypassRu);
    ordered_json twice = once;
    applySplitRouting(twice, bypassRu);
    // The bool streams as 1 or 0, which tells the failing iteration apart.
    EXPECT_EQ(once.dump(2), twice.dump(2)) << "bypassRu " << bypassRu;
  }
}

// Switching the flag off replaces the rules with the three base rules. The dns section keeps the
// server that was added earlier.
TEST(SplitRoutingTest, SmartThenOffKeepsTheRussianDnsButDropsItsRules) {
  // The flag decides the rules each time; the dns section is only ever added to.
  ordered_json doc = clientConfigDocument(linkDocument(), true);
  // A copy taken before the call, so the later comparison sees the section as it was.
  ordered_json dnsBefore = doc["dns"];
  applySplitRouting(doc, false);
  EXPECT_EQ(allRules(false).dump(), doc["routing"]["rules"].dump());
  EXPECT_EQ(dnsBefore.dump(), doc["dns"].dump());
}

// Starts from the parser's output alone, not from the finished client document, to show exactly
// which sections split routing touches when the flag is off. The dns section is not added.
TEST(SplitRoutingTest, OffLeavesEverythingButRoutingSniffingAndOutbounds) {
  ordered_json parsed = linkDocument();
  ordered_json doc = parsed;
  applySplitRouting(doc, false);
  ordered_json expected = parsed;
  // Sniffing is set on the first inbound the parser produced.
  expected["inbounds"][0]["sniffing"] = J(R"({"enabled": true, "destOverride": ["http", "tls"]})");
  appendLocalOutbounds(expected["outbounds"]);
  // The four appended outbounds turn [proxy, direct, blackhole] into seven entries. Erasing index
  // 1 twice drops the original direct and then blackhole, which has shifted into index 1. What
  // remains is proxy, direct, blackhole, block, dns-out.
  expected["outbounds"].erase(1);  // direct and blackhole came from the parser already
  expected["outbounds"].erase(1);
  expected["routing"] = {{"domainStrategy", "IPIfNonMatch"}, {"rules", allRules(false)}};
  EXPECT_EQ(expected.dump(2), doc.dump(2));
}

// An empty object gains three sections in the order routing, outbounds, dns. It gets direct
// without settings and no "blackhole" outbound, and its dns holds only servers, with no
// queryStrategy.
TEST(SplitRoutingTest, EmptyDocumentGetsRoutingOutboundsAndDns) {
  ordered_json doc = ordered_json::object();
  applySplitRouting(doc, true);
  ordered_json expected = ordered_json::object();
  expected["routing"] = {{"domainStrategy", "IPIfNonMatch"}, {"rules", allRules(true)}};
  expected["outbounds"] = J(R"([{"protocol": "freedom", "tag": "direct"}, {"protocol": "blackhole", "tag": "block"},
                                {"protocol": "dns", "tag": "dns-out"}])");
  expected["dns"] = {{"servers", ordered_json::array({J(kRussianDns), "8.8.8.8", "8.8.4.4"})}};
  EXPECT_EQ(expected.dump(2), doc.dump(2));
}

// One row of the parameterised table below. Its name becomes the gtest test name, so it must
// consist only of letters, digits and underscores.
struct DocumentCase {
  const char* name;
  bool bypassRu;
  const char* input;
  const char* expectedWithoutRouting;  // the result minus its "routing" section
};

// Fixture for the table-driven cases, one test per row of kDocuments.
class SplitRoutingDocumentTest : public testing::TestWithParam<DocumentCase> {};

// Routing is checked separately and then erased, so each table row only has to spell out the other
// sections.
TEST_P(SplitRoutingDocumentTest, WholeDocument) {
  const DocumentCase& c = GetParam();
  ordered_json doc = J(c.input);
  applySplitRouting(doc, c.bypassRu);
  // The rules match allRules whatever the input held, so any existing routing content is replaced.
  EXPECT_EQ(allRules(c.bypassRu).dump(), doc["routing"]["rules"].dump());
  EXPECT_EQ("IPIfNonMatch", doc["routing"]["domainStrategy"]);
  doc.erase("routing");
  EXPECT_EQ(J(c.expectedWithoutRouting).dump(2), doc.dump(2));
}

const DocumentCase kDocuments[] = {
    {"NonObjectInboundSkipped", false,
     R"({"inbounds": [7, {"tag": "a", "sniffing": {"enabled": false, "other": 1}}, "x"], "outbounds": []})",
     R"({"inbounds": [7, {"tag": "a", "sniffing": {"enabled": true, "destOverride": ["http", "tls"]}}, "x"],
         "outbounds": [{"protocol": "freedom", "tag": "direct"}, {"protocol": "blackhole", "tag": "block"},
                       {"protocol": "dns", "tag": "dns-out"}]})"},
    {"ExistingTagsNotDuplicated", false,
     R"({"outbounds": [{"tag": "block", "protocol": "freedom"}, "dns-out", {"tag": "DIRECT"}, {"tag": "dns-out"}]})",
     R"({"outbounds": [{"tag": "block", "protocol": "freedom"}, "dns-out", {"tag": "DIRECT"}, {"tag": "dns-out"},
                       {"protocol": "freedom", "tag": "direct"}]})"},
    {"OffLeavesDnsAlone", false, R"({"dns": {"servers": ["1.1.1.1"]}, "outbounds": []})",
     R"({"dns": {"servers": ["1.1.1.1"]},
         "outbounds": [{"protocol": "freedom", "tag": "direct"}, {"protocol": "blackhole", "tag": "block"},
                       {"protocol": "dns", "tag": "dns-out"}]})"},
    {"DnsWithoutServersStartsFromGoogle", true, R"({"dns": {"queryStrategy": "UseIPv4"}, "outbounds": []})",
     R"({"dns": {"queryStrategy": "UseIPv4", "servers": [
           {"address": "77.88.8.8", "domains": ["geosite:category-ru", "regexp:\\.ru$", "regexp:\\.su$", "regexp:\\.xn--p1ai$"],
            "skipFallback": true}, "8.8.8.8"]},
         "outbounds": [{"protocol": "freedom", "tag": "direct"}, {"protocol": "blackhole", "tag": "block"},
                       {"protocol": "dns", "tag": "dns-out"}]})"},
    {"OldRussianServerMovedToFront", true,
     R"({"dns": {"servers": ["9.9.9.9", {"address": "77.88.8.8", "domains": ["old"]}, "77.88.8.8"], "tag": "d"},
         "outbounds": []})",
     R"({"dns": {"servers": [
           {"address": "77.88.8.8", "domains": ["geosite:category-ru", "regexp:\\.ru$", "regexp:\\.su$", "regexp:\\.xn--p1ai$"],
            "skipFallback": true}, "9.9.9.9", "77.88.8.8"], "tag": "d"},
         "outbounds": [{"protocol": "freedom", "tag": "direct"}, {"protocol": "blackhole", "tag": "block"},
                       {"protocol": "dns", "tag": "dns-out"}]})"},
};
// Uses each row's name as the test name suffix instead of its index.
INSTANTIATE_TEST_SUITE_P(Documents, SplitRoutingDocumentTest, testing::ValuesIn(kDocuments),
                         [](const testing::TestParamInfo<DocumentCase>& i) { return std::string(i.param.name); });

// The text the core reads is written from pieces made once; it must be the
// finished document's compact text, byte for byte, whatever came in.
TEST(ClientConfigTextTest, SameTextAsTheWholeDocument) {
  // Collects many unusual inputs. For each one, flag value and port pair, clientConfig's text must
  // equal the finished document dumped compactly.
  std::vector<ordered_json> inputs;
  // The inputs cover a percent-encoded name, an xhttp extra holding a double near its range limit,
  // and a ws path with a quote, a backslash and a control byte that the writer must escape.
  for (const char* link :
       {"vless://0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90@nl1.example.net:443?type=tcp&security=reality"
        "&sni=www.microsoft.com&fp=chrome&pbk=Zx9pQk3Lr7uYq1wE5tR8&sid=6ba85179e30d4fc2&flow=xtls-rprx-vision"
        "#%D0%90%D0%BC%D1%81%D1%82%D0%B5%D1%80%D0%B4%D0%B0%D0%BC",
        "vless://0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90@de1.example.net:443?type=xhttp&security=reality"
        "&sni=www.apple.com&fp=chrome&pbk=Zx9pQk3Lr7uYq1wE5tR8&sid=6b&path=%2Fxh&mode=auto"
        "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%2C%22n%22%3A-1.5e300%7D#Франкфурт · XHTTP",
        "vless://0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90@cdn.example.net:443?type=ws&security=tls"
        "&host=cdn.example.net&path=%2Fws%22%5C%01&sni=cdn.example.net&alpn=h2,http/1.1#Рига",
        "hysteria2://s3cretAuth@fi1.example.net:20443?sni=edge.example.org&obfs=salamander&obfs-password=m4sk"
        "&pinSHA256=3F%3AA1%3A09#Хельсинки · Hysteria"}) {
    inputs.push_back(xrayConfigFromLink(link));
  }
  // The table inputs are reused here, so their odd shapes also reach the text writer.
  for (const auto& c : kDocuments) inputs.push_back(J(c.input));
  // Covers non-object roots, the largest unsigned 64-bit value, a value one above the lowest
  // signed one, a string with NUL and control characters, and dns, outbounds and servers given as
  // the wrong JSON types.
  for (const char* text : {
           R"([1, 2])", "null", "{}",
           R"({"routing": {"old": true}, "log": {"loglevel": "warning"}, "inbounds": [], "n": 18446744073709551615,
               "m": -9223372036854775807, "f": 0.1, "t": true, "z": null, "u": "\u00e9\u0000\u001f\u007f"})",
           R"({"dns": "8.8.8.8", "outbounds": {"tag": "x"}})",
           R"({"dns": {"servers": "8.8.8.8", "hosts": {"a": "b"}}})",
       }) {
    inputs.push_back(J(text));
  }
  // A text far larger than usual, then the usual ones again.
  ordered_json huge = ordered_json::object();
  // The 200000-character note makes one output far larger than the rest. Pushing the first input
  // again afterwards checks that nothing from the large write carries into the next text.
  huge["outbounds"] = ordered_json::array({{{"tag", "proxy"}, {"note", std::string(200000, 'x')}}});
  inputs.push_back(huge);
  inputs.push_back(inputs.front());
  // Bytes that are not UTF-8 are written as U+FFFD, as the library does.
  ordered_json broken = ordered_json::object();
  // The key holds a lone high byte, and the value holds a lead byte followed by "(". With the
  // default strict handler nlohmann's dump would throw here, which is why the comparison dumps
  // with the replace handler.
  broken["bad\xff"] = std::string("x\xc3(y");
  inputs.push_back(broken);
  // Every byte on its own, and each byte or sequence the writer treats
  // specially at each place of its eight-byte scan, in keys and values.
  ordered_json bytes = ordered_json::array();
  // All 256 single-byte strings, NUL and high bytes included, as separate array elements.
  for (int c = 0; c < 256; ++c) bytes.push_back(std::string(1, static_cast<char>(c)));
  ordered_json placed = ordered_json::object();
  // Each sequence is inserted into 24 'x' characters at offsets on both sides of the 8-byte
  // boundaries at 8 and 16. The string becomes a key, and its first at+1 bytes become the value.
  // For example, with at=8 and a two-byte sequence, the value is eight 'x' characters followed by
  // only the sequence's first byte, so the values also carry cut sequences.
  for (const char* special : {"\x01", "\x1f", " ", "\"", "\\", "\x7f", "\xc3\xa9", "\xe2\x80\xa8", "\xf0\x9f\x87\xaf",
                              "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80", "\xef\xbf\xbd"}) {
    for (size_t at : {0, 1, 7, 8, 9, 15, 16, 23}) {
      std::string text(24, 'x');
      text.insert(at, special);
      placed[text] = text.substr(0, at + 1);
    }
  }
  // The explicit length keeps the bytes after the embedded NUL, so the key is 10 bytes long and
  // the value is one NUL byte.
  placed[std::string("nul\0inside", 10)] = std::string("\0", 1);
  placed[""] = "";
  // The same keys are also placed inside outbounds, which split routing scans for tags, so the
  // bytes pass through that path too.
  inputs.push_back(ordered_json{{"bytes", bytes}, {"placed", placed}, {"outbounds", ordered_json::array({placed})}});

  for (size_t i = 0; i < inputs.size(); ++i) {
    for (bool bypassRu : {false, true}) {
      // Alongside the production ports, a second pair checks that the port parameters reach the
      // written text.
      for (auto [socks, http] : {std::pair{10808, 10809}, std::pair{20808, 7}}) {
        SCOPED_TRACE(testing::Message() << "input " << i << " bypassRu " << bypassRu << " ports " << socks);
        // The expected text is a compact dump with no ASCII escaping and invalid UTF-8 replaced,
        // matching what the core is given.
        std::string expected = clientConfigDocument(inputs[i], bypassRu, socks, http)
                                   .dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        EXPECT_EQ(clientConfig(inputs[i], bypassRu, socks, http), expected);
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
