// Share links to core configuration documents. Every case compares the whole
// document, so a stray, missing or reordered key anywhere fails it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "runtime/errors.h"
#include "vpn/xray_link.h"

namespace quorvel {
namespace {

using nlohmann::ordered_json;

// Parses expected documents into ordered_json so that key order survives into the dumps
// expectDocument compares.
ordered_json J(const char* text) { return ordered_json::parse(text); }

// The document every vless link gives around its proxy outbound.
ordered_json vlessDocument(const std::string& address, int port, const std::string& id, const std::string& encryption,
                           const std::string& flow, const ordered_json& stream) {
  // Insertion order here is the key order every expected vless document must match. Reordering
  // these assignments changes all of them.
  ordered_json user = ordered_json::object();
  user["id"] = id;
  user["security"] = "auto";
  user["level"] = 8;
  user["encryption"] = encryption;
  user["flow"] = flow;
  ordered_json proxy = ordered_json::object();
  proxy["tag"] = "proxy";
  proxy["protocol"] = "vless";
  proxy["settings"] = {{"vnext", ordered_json::array({{{"address", address}, {"port", port}, {"users", {user}}}})}};
  proxy["streamSettings"] = stream;
  // Every vless link gets this same mux block: disabled, concurrency 8.
  proxy["mux"] = J(R"({"enabled": false, "concurrency": 8})");
  ordered_json doc = J(R"({
    "log": {"access": "", "error": "", "loglevel": "error", "dnsLog": false},
    "inbounds": [{"tag": "in_proxy", "port": 1080, "protocol": "socks", "listen": "127.0.0.1",
                  "settings": {"auth": "noauth", "udp": true, "userLevel": 8}, "sniffing": {"enabled": false}}],
    "outbounds": [],
    "dns": {"servers": ["8.8.8.8", "8.8.4.4"], "queryStrategy": "UseIPv4"},
    "routing": {"domainStrategy": "UseIp"}})");
  // The proxy must be outbound 0, followed by direct and blackhole. hysteriaDocument and several
  // tests index outbounds[0] on that basis.
  doc["outbounds"].push_back(proxy);
  doc["outbounds"].push_back(J(R"({"tag": "direct", "protocol": "freedom", "settings": {"domainStrategy": "UseIPv4"}})"));
  doc["outbounds"].push_back(J(R"({"tag": "blackhole", "protocol": "blackhole"})"));
  return doc;
}

// Dumps compare key order too and show a readable difference.
void expectDocument(const ordered_json& expected, const std::string& link) {
  ordered_json actual = xrayConfigFromLink(link);
  EXPECT_EQ(expected.dump(2), actual.dump(2)) << "link: " << link;
}

struct StreamCase {
  const char* name;
  const char* link;
  const char* stream;  // expected streamSettings of the proxy outbound
  // These defaults match a link that carries no encryption or flow parameter.
  const char* encryption = "none";
  const char* flow = "";
};

class VlessStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(VlessStreamTest, WholeDocument) {
  const StreamCase& c = GetParam();
  // The expected document is the common frame with this row's stream, encryption and flow. Across
  // the rows, query values are percent-decoded with '+' as space, the last repeated key wins,
  // type=http becomes h2, and for tcp any headerType except http becomes none.
  expectDocument(vlessDocument("srv.example.com", 8443, "5f1c-uuid", c.encryption, c.flow, J(c.stream)), c.link);
}

// One naming function is shared by the three VlessStreamTest instantiations. Their prefixes keep
// names apart, so names need only be unique within one table.
std::string caseName(const testing::TestParamInfo<StreamCase>& info) { return info.param.name; }

// One row per transport and header variant.
const StreamCase kTransports[] = {
    {"TcpWithoutType", "vless://5f1c-uuid@srv.example.com:8443",
     R"({"network": "tcp", "security": "", "tcpSettings": {"header": {"type": "none"}}})"},
    {"TcpTlsHostAsServerName", "vless://5f1c-uuid@srv.example.com:8443?type=tcp&security=tls&host=front.example&fp=chrome",
     R"({"network": "tcp", "security": "tls", "tcpSettings": {"header": {"type": "none"}},
         "tlsSettings": {"serverName": "front.example", "fingerprint": "chrome", "show": false,
                         "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"TcpOtherHeaderTypeIsNone", "vless://5f1c-uuid@srv.example.com:8443?type=tcp&headerType=srtp",
     R"({"network": "tcp", "security": "", "tcpSettings": {"header": {"type": "none"}}})"},
    {"TcpHttpHeaderEmptyHostAndPath",
     "vless://5f1c-uuid@srv.example.com:8443?type=tcp&headerType=http&host=&path=&security=tls",
     R"({"network": "tcp", "security": "tls", "tcpSettings": {"header": {"type": "http"}},
         "tlsSettings": {"serverName": "", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"TcpHttpHeaderWithRequest",
     "vless://5f1c-uuid@srv.example.com:8443?type=tcp&headerType=http&host=a.example,b.example&path=/one,/two&security=tls",
     R"({"network": "tcp", "security": "tls",
         "tcpSettings": {"header": {"type": "http", "request": {
           "path": ["/one", "/two"],
           "headers": {"Host": ["a.example", "b.example"],
             "User-Agent": ["Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/53.0.2785.143 Safari/537.36",
                            "Mozilla/5.0 (iPhone; CPU iPhone OS 10_0_2 like Mac OS X) AppleWebKit/601.1 (KHTML, like Gecko) CriOS/53.0.2785.109 Mobile/14A456 Safari/601.1.46"],
             "Accept-Encoding": ["gzip, deflate"], "Connection": ["keep-alive"], "Pragma": "no-cache"},
           "version": "1.1", "method": "GET"}}},
         "tlsSettings": {"serverName": "a.example", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"TcpHttpHeaderWithoutHostOrPath", "vless://5f1c-uuid@srv.example.com:8443?headerType=http&security=tls",
     R"({"network": "tcp", "security": "tls",
         "tcpSettings": {"header": {"type": "http", "request": {
           "path": ["/"],
           "headers": {"Host": "",
             "User-Agent": ["Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/53.0.2785.143 Safari/537.36",
                            "Mozilla/5.0 (iPhone; CPU iPhone OS 10_0_2 like Mac OS X) AppleWebKit/601.1 (KHTML, like Gecko) CriOS/53.0.2785.109 Mobile/14A456 Safari/601.1.46"],
             "Accept-Encoding": ["gzip, deflate"], "Connection": ["keep-alive"], "Pragma": "no-cache"},
           "version": "1.1", "method": "GET"}}},
         "tlsSettings": {"serverName": "", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"KcpWithSeed", "vless://5f1c-uuid@srv.example.com:8443?type=kcp&headerType=wechat-video&seed=s33d&security=none",
     R"({"network": "kcp", "security": "none",
         "kcpSettings": {"mtu": 1350, "tti": 50, "uplinkCapacity": 12, "downlinkCapacity": 100, "congestion": false,
                         "readBufferSize": 1, "writeBufferSize": 1, "header": {"type": "wechat-video"}, "seed": "s33d"}})"},
    {"KcpEmptySeedNotWritten", "vless://5f1c-uuid@srv.example.com:8443?type=kcp&seed=&security=tls&sni=k.example",
     R"({"network": "kcp", "security": "tls",
         "kcpSettings": {"mtu": 1350, "tti": 50, "uplinkCapacity": 12, "downlinkCapacity": 100, "congestion": false,
                         "readBufferSize": 1, "writeBufferSize": 1, "header": {"type": "none"}},
         "tlsSettings": {"serverName": "k.example", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"WsWithPathAndHost", "vless://5f1c-uuid@srv.example.com:8443?type=ws&path=%2Fws%3Fed%3D2048&host=cdn.example&security=tls",
     R"({"network": "ws", "security": "tls", "wsSettings": {"path": "/ws?ed=2048", "headers": {"Host": "cdn.example"}},
         "tlsSettings": {"serverName": "cdn.example", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"WsDefaults", "vless://5f1c-uuid@srv.example.com:8443?type=ws",
     R"({"network": "ws", "security": "", "wsSettings": {"path": "/", "headers": {"Host": ""}}})"},
    {"H2HostList", "vless://5f1c-uuid@srv.example.com:8443?type=h2&host=a.example,b.example&path=/h2&security=tls&alpn=h2,http/1.1",
     R"({"network": "h2", "security": "tls", "httpSettings": {"host": ["a.example", "b.example"], "path": "/h2"},
         "tlsSettings": {"serverName": "a.example", "alpn": ["h2", "http/1.1"], "show": false,
                         "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"HttpIsH2WithDefaults", "vless://5f1c-uuid@srv.example.com:8443?type=http&security=tls&alpn=",
     R"({"network": "h2", "security": "tls", "httpSettings": {"host": "", "path": "/"},
         "tlsSettings": {"serverName": "", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"QuicTlsBeforeQuic",
     "vless://5f1c-uuid@srv.example.com:8443?type=quic&quicSecurity=aes-128-gcm&key=k3y&headerType=srtp&security=tls&sni=q.example",
     R"({"network": "quic", "security": "tls",
         "tlsSettings": {"serverName": "q.example", "show": false, "publicKey": "", "shortId": "", "spiderX": ""},
         "quicSettings": {"security": "aes-128-gcm", "key": "k3y", "header": {"type": "srtp"}}})"},
    {"QuicDefaults", "vless://5f1c-uuid@srv.example.com:8443?type=quic",
     R"({"network": "quic", "security": "", "quicSettings": {"security": "none", "key": "", "header": {"type": "none"}}})"},
    {"GrpcRealityBeforeGrpc",
     "vless://5f1c-uuid@srv.example.com:8443?type=grpc&serviceName=svc&mode=multi&security=reality&host=g.example&pbk=PUB&sid=0a1b&spx=%2Fspider&fp=firefox",
     R"({"network": "grpc", "security": "reality",
         "realitySettings": {"allowInsecure": true, "serverName": "g.example", "fingerprint": "firefox", "show": false,
                             "publicKey": "PUB", "shortId": "0a1b", "spiderX": "/spider"},
         "grpcSettings": {"serviceName": "svc", "multiMode": true}})"},
    {"GrpcEmptyHostIsServerName", "vless://5f1c-uuid@srv.example.com:8443?type=grpc&mode=gun&host=&security=tls",
     R"({"network": "grpc", "security": "tls",
         "tlsSettings": {"serverName": "", "show": false, "publicKey": "", "shortId": "", "spiderX": ""},
         "grpcSettings": {"serviceName": "", "multiMode": false}})"},
    {"UnknownTransportHasNoObject", "vless://5f1c-uuid@srv.example.com:8443?type=meek&security=tls&sni=m.example",
     R"({"network": "meek", "security": "tls",
         "tlsSettings": {"serverName": "m.example", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"RealityTcpHostWhenNoSni", "vless://5f1c-uuid@srv.example.com:8443?security=reality&host=r.example&pbk=K",
     R"({"network": "tcp", "security": "reality", "tcpSettings": {"header": {"type": "none"}},
         "realitySettings": {"allowInsecure": true, "serverName": "r.example", "show": false,
                             "publicKey": "K", "shortId": "", "spiderX": ""}})"},
    {"RealityTcpNoSniNoHost", "vless://5f1c-uuid@srv.example.com:8443?security=reality&pbk=K",
     R"({"network": "tcp", "security": "reality", "tcpSettings": {"header": {"type": "none"}},
         "realitySettings": {"allowInsecure": true, "serverName": "", "show": false,
                             "publicKey": "K", "shortId": "", "spiderX": ""}})"},
    {"EmptySniWinsOverHost", "vless://5f1c-uuid@srv.example.com:8443?security=tls&host=r.example&sni=&fp=",
     R"({"network": "tcp", "security": "tls", "tcpSettings": {"header": {"type": "none"}},
         "tlsSettings": {"serverName": "", "fingerprint": "", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"QueryValuesDecodedPlusIsSpace", "vless://5f1c-uuid@srv.example.com:8443?type=ws&path=%2Fa+b%20c&host=h%2Eexample",
     R"({"network": "ws", "security": "", "wsSettings": {"path": "/a b c", "headers": {"Host": "h.example"}}})"},
    {"LastOfRepeatedKeysWins", "vless://5f1c-uuid@srv.example.com:8443?type=ws&type=grpc&serviceName=a&serviceName=b",
     R"({"network": "grpc", "security": "", "grpcSettings": {"serviceName": "b", "multiMode": false}})"},
    {"FlowAndEncryptionFromLink",
     "vless://5f1c-uuid@srv.example.com:8443?security=reality&sni=www.microsoft.com&flow=xtls-rprx-vision&pbk=K&sid=01",
     R"({"network": "tcp", "security": "reality", "tcpSettings": {"header": {"type": "none"}},
         "realitySettings": {"allowInsecure": true, "serverName": "www.microsoft.com", "show": false,
                             "publicKey": "K", "shortId": "01", "spiderX": ""}})",
     "none", "xtls-rprx-vision"},
    {"EmptyEncryptionKeptAsWritten", "vless://5f1c-uuid@srv.example.com:8443?encryption=",
     R"({"network": "tcp", "security": "", "tcpSettings": {"header": {"type": "none"}}})", ""},
};
// Stream assembly fixed by the rows above. serverName is sni when the key is present, even empty;
// otherwise the first comma-separated host, otherwise "". fingerprint appears only when fp is
// given, and alpn only when non-empty. Reality adds allowInsecure true. The security object
// follows tcp, kcp, ws and h2 settings but precedes quic and grpc settings. An unknown type keeps
// its network name with no settings object. Example: host=a.example,b.example with no sni gives
// serverName "a.example".
INSTANTIATE_TEST_SUITE_P(Transports, VlessStreamTest, testing::ValuesIn(kTransports), caseName);

// xhttp and splithttp: their settings object, empty flow, extra handling.
const StreamCase kXhttp[] = {
    {"RealityXhttpFull",
     "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&security=reality&sni=x.example&pbk=K&sid=ab&fp=chrome"
     "&path=%2Fxh&host=xh.example&mode=packet-up&flow=xtls-rprx-vision&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%2C%22noGRPCHeader%22%3Atrue%7D",
     R"({"network": "xhttp", "security": "reality",
         "realitySettings": {"allowInsecure": true, "serverName": "x.example", "fingerprint": "chrome", "show": false,
                             "publicKey": "K", "shortId": "ab", "spiderX": ""},
         "xhttpSettings": {"path": "/xh", "host": "xh.example", "mode": "packet-up",
                           "extra": {"xPaddingBytes": "100-1000", "noGRPCHeader": true}}})"},
    {"EmptyPathKeptEmptyHostDropped", "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&path=&host=&security=tls&sni=t.example",
     R"({"network": "xhttp", "security": "tls",
         "tlsSettings": {"serverName": "t.example", "show": false, "publicKey": "", "shortId": "", "spiderX": ""},
         "xhttpSettings": {"path": "", "mode": "auto"}})"},
    {"DefaultsWithoutServerName", "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&security=reality&host=ignored.example",
     R"({"network": "xhttp", "security": "reality",
         "realitySettings": {"allowInsecure": true, "serverName": "", "show": false, "publicKey": "", "shortId": "", "spiderX": ""},
         "xhttpSettings": {"path": "/", "host": "ignored.example", "mode": "auto"}})"},
    {"SplithttpBecomesXhttp", "vless://5f1c-uuid@srv.example.com:8443?type=splithttp&path=/s",
     R"({"network": "xhttp", "security": "", "xhttpSettings": {"path": "/s", "mode": "auto"}})"},
    {"ExtraArrayIgnored", "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&extra=%5B1%2C2%5D",
     R"({"network": "xhttp", "security": "", "xhttpSettings": {"path": "/", "mode": "auto"}})"},
    {"ExtraBrokenJsonIgnored", "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&extra=%7Bnope",
     R"({"network": "xhttp", "security": "", "xhttpSettings": {"path": "/", "mode": "auto"}})"},
    {"ExtraEmptyIgnored", "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&extra=",
     R"({"network": "xhttp", "security": "", "xhttpSettings": {"path": "/", "mode": "auto"}})"},
    {"FlowClearedWithEncryptionNone",
     "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&flow=xtls-rprx-vision&encryption=none",
     R"({"network": "xhttp", "security": "", "xhttpSettings": {"path": "/", "mode": "auto"}})"},
    {"FlowRestoredWithVlessEncryption",
     "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&flow=xtls-rprx-vision&encryption=mlkem768x25519plus.native.0rtt.AbC",
     R"({"network": "xhttp", "security": "", "xhttpSettings": {"path": "/", "mode": "auto"}})",
     "mlkem768x25519plus.native.0rtt.AbC", "xtls-rprx-vision"},
    {"VlessEncryptionWithoutFlow", "vless://5f1c-uuid@srv.example.com:8443?type=tcp&encryption=mlkem768x25519plus.xorpub.1rtt.Z",
     R"({"network": "tcp", "security": "", "tcpSettings": {"header": {"type": "none"}}})",
     "mlkem768x25519plus.xorpub.1rtt.Z", ""},
};
// xhttp rules fixed by the rows above. path defaults to "/" but an explicit empty path stays
// empty, while an empty host is dropped. mode defaults to "auto", and splithttp is written as
// xhttp. extra is kept only when it parses to a JSON object; an array, broken text or empty value
// leaves it out. flow is cleared unless encryption is something other than none. Under reality
// without sni, host stays in xhttpSettings but does not become serverName.
INSTANTIATE_TEST_SUITE_P(Xhttp, VlessStreamTest, testing::ValuesIn(kXhttp), caseName);

// REALITY servers borrowing Apple's host lose their server name only for
// vision over tcp and for xhttp.
const StreamCase kAppleHost[] = {
    {"TcpVisionCleared", "vless://5f1c-uuid@srv.example.com:8443?security=reality&sni=www.apple.com&flow=xtls-rprx-vision&pbk=K",
     R"({"network": "tcp", "security": "reality", "tcpSettings": {"header": {"type": "none"}},
         "realitySettings": {"allowInsecure": true, "serverName": "", "show": false, "publicKey": "K", "shortId": "", "spiderX": ""}})",
     "none", "xtls-rprx-vision"},
    {"XhttpCleared", "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&security=reality&sni=www.apple.com&pbk=K",
     R"({"network": "xhttp", "security": "reality",
         "realitySettings": {"allowInsecure": true, "serverName": "", "show": false, "publicKey": "K", "shortId": "", "spiderX": ""},
         "xhttpSettings": {"path": "/", "mode": "auto"}})"},
    {"SplithttpCleared", "vless://5f1c-uuid@srv.example.com:8443?type=splithttp&security=reality&sni=www.apple.com",
     R"({"network": "xhttp", "security": "reality",
         "realitySettings": {"allowInsecure": true, "serverName": "", "show": false, "publicKey": "", "shortId": "", "spiderX": ""},
         "xhttpSettings": {"path": "/", "mode": "auto"}})"},
    {"TcpWithoutVisionKept", "vless://5f1c-uuid@srv.example.com:8443?security=reality&sni=www.apple.com",
     R"({"network": "tcp", "security": "reality", "tcpSettings": {"header": {"type": "none"}},
         "realitySettings": {"allowInsecure": true, "serverName": "www.apple.com", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})"},
    {"GrpcKept", "vless://5f1c-uuid@srv.example.com:8443?type=grpc&security=reality&sni=www.apple.com",
     R"({"network": "grpc", "security": "reality",
         "realitySettings": {"allowInsecure": true, "serverName": "www.apple.com", "show": false, "publicKey": "", "shortId": "", "spiderX": ""},
         "grpcSettings": {"serviceName": "", "multiMode": false}})"},
    {"TlsKept", "vless://5f1c-uuid@srv.example.com:8443?security=tls&sni=www.apple.com&flow=xtls-rprx-vision",
     R"({"network": "tcp", "security": "tls", "tcpSettings": {"header": {"type": "none"}},
         "tlsSettings": {"serverName": "www.apple.com", "show": false, "publicKey": "", "shortId": "", "spiderX": ""}})",
     "none", "xtls-rprx-vision"},
    {"OtherHostKept", "vless://5f1c-uuid@srv.example.com:8443?type=xhttp&security=reality&sni=apple.com",
     R"({"network": "xhttp", "security": "reality",
         "realitySettings": {"allowInsecure": true, "serverName": "apple.com", "show": false, "publicKey": "", "shortId": "", "spiderX": ""},
         "xhttpSettings": {"path": "/", "mode": "auto"}})"},
};
// serverName is cleared only when three things hold: security is reality, sni equals the exact
// host in these rows, and either the network is tcp with flow xtls-rprx-vision or the network is
// xhttp, including splithttp. tcp without vision, grpc, tls security and a shorter host all keep
// the name.
INSTANTIATE_TEST_SUITE_P(AppleHost, VlessStreamTest, testing::ValuesIn(kAppleHost), caseName);

// Escapes decode where they are complete; everything else stays as written.
TEST(PercentDecodeTest, EscapesPlusesAndBrokenEscapes) {
  struct Case {
    const char* text;
    bool plusIsSpace;
    const char* expected;
  };
  // Only '%' followed by two hex digits decodes, in either letter case. "%", "%4" and "%zz" stay
  // literal, and in "%%41" the first '%' is kept while "%41" decodes. '+' becomes a space only
  // when plusIsSpace is set, whereas an encoded "%2B" always stays '+'.
  const Case cases[] = {
      {"", true, ""},
      {"plain-text.1", true, "plain-text.1"},
      {"a+b", true, "a b"},
      {"a+b", false, "a+b"},
      {"%41%42c", true, "ABc"},
      {"%2B+%2b", true, "+ +"},
      {"%", true, "%"},
      {"%4", true, "%4"},
      {"x%41", true, "xA"},
      {"%zz%41", true, "%zzA"},
      {"%%41", true, "%A"},
      {"100%", false, "100%"},
      {"%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0+1", true, "Москва 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.text, c.plusIsSpace), c.expected) << c.text;
}

TEST(VlessLinkTest, ExtraNestingIsBounded) {
  // Nesting a real setting could use is kept; a pathological depth, which
  // would exhaust the stack when the document is written, is dropped like
  // broken JSON.
  auto extraOf = [](int depth) {
    // depth-1 brackets wrap a string that itself holds ']' and '{', so a depth count must skip
    // string contents. The outer object adds one level: extraOf(32) gives 32 levels, the deepest
    // that is kept.
    std::string inner = std::string(depth - 1, '[') + "\"a]{b\"" + std::string(depth - 1, ']');
    ordered_json doc = xrayConfigFromLink("vless://id@h.example?type=xhttp&extra=" +
                                          std::string("%7B%22k%22%3A") + inner + "%7D");
    return doc["outbounds"][0]["streamSettings"]["xhttpSettings"];
  };
  ordered_json kept = extraOf(32);
  ASSERT_TRUE(kept.contains("extra"));
  EXPECT_EQ(kept["extra"].dump(), R"({"k":)" + std::string(31, '[') + R"("a]{b")" + std::string(31, ']') + "}");
  // One level past the limit drops extra entirely, leaving only the default path and mode. Depth
  // 100000 must be rejected the same way rather than failing.
  EXPECT_EQ(extraOf(33).dump(), R"({"path":"/","mode":"auto"})");
  EXPECT_EQ(extraOf(100000).dump(), R"({"path":"/","mode":"auto"})");
}

// The user part is not decoded, so "a%40b" stays as written, unlike the host and unlike hysteria
// auth. Brackets are removed from IPv6 hosts, which are lower-cased like names, and a trailing "/"
// after the port is accepted.
TEST(VlessLinkTest, AddressPortAndUserPart) {
  const ordered_json tcp = J(R"({"network": "tcp", "security": "", "tcpSettings": {"header": {"type": "none"}}})");
  // No port: 443. The user part stays exactly as written.
  expectDocument(vlessDocument("srv.example.com", 443, "a%40b", "none", "", tcp), "vless://a%40b@srv.example.com");
  // IPv6 host without brackets; surrounding white space is ignored; the
  // remark plays no part.
  expectDocument(vlessDocument("2001:db8::7", 2053, "id", "none", "", tcp),
                 " \t vless://id@[2001:DB8::7]:2053#Remark%20here \n");
  // Escapes in the host are read.
  expectDocument(vlessDocument("srv.example.com", 443, "id", "none", "", tcp), "vless://id@srv%2Eexample.com");
  // Host names compare case-insensitively; the reader writes them in lower case.
  expectDocument(vlessDocument("srv.example.com", 443, "id", "none", "", tcp), "vless://id@SRV.Example.COM:443/");
}

// Reuses the vless frame and overwrites only outbound 0, so hysteria links share the inbound, DNS,
// routing, direct and blackhole parts. The arguments passed to vlessDocument never reach the
// result.
ordered_json hysteriaDocument(const ordered_json& outbound) {
  ordered_json doc = vlessDocument("x", 1, "x", "none", "", ordered_json::object());
  doc["outbounds"][0] = outbound;
  return doc;
}

struct HysteriaCase {
  const char* name;
  const char* link;
  // outbound is the complete expected proxy outbound JSON, compared as text by expectDocument.
  const char* outbound;
};

class HysteriaTest : public testing::TestWithParam<HysteriaCase> {};

TEST_P(HysteriaTest, WholeDocument) {
  expectDocument(hysteriaDocument(J(GetParam().outbound)), GetParam().link);
}

const HysteriaCase kHysteria[] = {
    {"PinAndObfuscation",
     "hysteria2://s3cret@hy.example.net:8443?sni=cdn.example.org&pinSHA256=AA%3ABB&obfs=salamander&obfs-password=pw#Хельсинки",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 8443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "s3cret"}, "security": "tls",
           "tlsSettings": {"serverName": "cdn.example.org", "alpn": ["h3"], "pinnedPeerCertSha256": "AA:BB"},
           "finalmask": {"udp": [{"type": "salamander", "settings": {"password": "pw"}}]}}})"},
    {"Hy2SchemeSameDocument",
     "hy2://s3cret@hy.example.net:8443?sni=cdn.example.org&pinSHA256=AA%3ABB&obfs=salamander&obfs-password=pw",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 8443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "s3cret"}, "security": "tls",
           "tlsSettings": {"serverName": "cdn.example.org", "alpn": ["h3"], "pinnedPeerCertSha256": "AA:BB"},
           "finalmask": {"udp": [{"type": "salamander", "settings": {"password": "pw"}}]}}})"},
    {"NoPinNoObfsNoPort", "hy2://tok@hy.example.net",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "tok"}, "security": "tls",
           "tlsSettings": {"serverName": "hy.example.net", "alpn": ["h3"]}}})"},
    {"LowerCasePinAndEmptySni", "hy2://tok@hy.example.net:443/?sni=&pinsha256=cc",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "tok"}, "security": "tls",
           "tlsSettings": {"serverName": "hy.example.net", "alpn": ["h3"], "pinnedPeerCertSha256": "cc"}}})"},
    {"UpperCasePinWins", "hy2://tok@hy.example.net:443?pinsha256=low&pinSHA256=UP",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "tok"}, "security": "tls",
           "tlsSettings": {"serverName": "hy.example.net", "alpn": ["h3"], "pinnedPeerCertSha256": "UP"}}})"},
    {"SalamanderWithoutPasswordNoMask", "hy2://tok@hy.example.net:443?obfs=salamander&obfs-password=",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "tok"}, "security": "tls",
           "tlsSettings": {"serverName": "hy.example.net", "alpn": ["h3"]}}})"},
    {"OtherObfsNoMask", "hy2://tok@hy.example.net:443?obfs=gost&obfs-password=pw",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "tok"}, "security": "tls",
           "tlsSettings": {"serverName": "hy.example.net", "alpn": ["h3"]}}})"},
    {"AuthPercentDecoded", "hy2://us%20er%3Ap%40ss%23w@hy.example.net:443",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "us er:p@ss#w"}, "security": "tls",
           "tlsSettings": {"serverName": "hy.example.net", "alpn": ["h3"]}}})"},
    {"Ipv6Host", "hysteria2://tok@[2001:db8::1]:4443?sni=v6.example",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "2001:db8::1", "port": 4443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "tok"}, "security": "tls",
           "tlsSettings": {"serverName": "v6.example", "alpn": ["h3"]}}})"},
    {"UpperCaseScheme", "HY2://tok@hy.example.net:443",
     R"({"tag": "proxy", "protocol": "hysteria", "settings": {"version": 2, "address": "hy.example.net", "port": 443},
         "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "tok"}, "security": "tls",
           "tlsSettings": {"serverName": "hy.example.net", "alpn": ["h3"]}}})"},
};
// Both scheme spellings, in any case, give the same outbound, with port 443 when absent and alpn
// ["h3"] in every row. serverName is sni when non-empty, else the host; unlike vless, an empty sni
// falls back. The pin is read under either key case, and pinSHA256 wins. finalmask appears only
// for salamander with a non-empty password. auth is percent-decoded.
INSTANTIATE_TEST_SUITE_P(Links, HysteriaTest, testing::ValuesIn(kHysteria),
                         [](const testing::TestParamInfo<HysteriaCase>& i) { return std::string(i.param.name); });

// Each of these must raise UnsupportedProtocolException: other schemes, blank or schemeless text,
// and hysteria links with an empty or missing auth. Trojan links are refused before their port or
// brackets are read, so malformed ones still give this error rather than an ordinary failure.
const char* const kUnsupported[] = {
    "trojan://pw@t.example:443",
    "ss://YWVzLTI1Ni1nY206cGFzcw@s.example:8388#ss",
    "vmess://eyJhZGQiOiJ2LmV4YW1wbGUifQ==",
    "socks://u:p@127.0.0.1:1080",
    "https://example.com/sub",
    "trojan://pw@t.example:notaport",  // refused before the rest is read
    "trojan://pw@[broken",
    "",
    "   ",
    "no scheme at all",
    "hy2://@hy.example.net:443",  // no auth
    "hysteria2://hy.example.net:443",
};

// The text must equal the user sentence exactly. userText must return it unchanged because there
// is no "Exception: " prefix to strip. Any other exception type fails the link.
TEST(LinkFailureTest, UnsupportedProtocolsGiveTheUserSentence) {
  for (const char* link : kUnsupported) {
    try {
      xrayConfigFromLink(link);
      ADD_FAILURE() << "accepted: " << link;
    } catch (const UnsupportedProtocolException& e) {
      EXPECT_EQ(textOf(e), "Этот протокол появится в следующем обновлении — выберите другой сервер") << link;
      EXPECT_EQ(userText(e), textOf(e)) << "no Exception: prefix to strip";
    } catch (const std::exception& e) {
      ADD_FAILURE() << link << " raised " << e.what();
    }
  }
  // Only an empty auth is refused; one space is an auth.
  EXPECT_NO_THROW(xrayConfigFromLink("hy2://%20@hy.example.net"));
}

// An upper- or mixed-case vless scheme, even with surrounding spaces, an empty host and a missing
// "//" must raise std::invalid_argument with exactly "url is invalid". An ordinary Exception
// counts as wrong.
TEST(LinkFailureTest, RefusedVlessLinksAreArgumentErrors) {
  for (const char* link : {"VLESS://id@srv.example.com:443", "Vless://id@srv.example.com", "vless://id@:443",
                           "vless:id@srv.example.com", "  VLESS://id@srv.example.com  "}) {
    try {
      xrayConfigFromLink(link);
      ADD_FAILURE() << "accepted: " << link;
    } catch (const Exception&) {
      ADD_FAILURE() << link << " raised an ordinary failure";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "url is invalid") << link;
    }
  }
}

// Malformed ports (non-digits, above 65535, negative), an unclosed or invalid IPv6 literal, a
// space in the host, and host escapes that decode to NUL, '/' or '@' are ordinary failures whose
// text starts "Exception: ". So are raw non-UTF-8 bytes in the query, unlike decoded ones.
TEST(LinkFailureTest, TextsThatAreNotUrisAreOrdinaryFailures) {
  for (const char* link : {"vless://id@srv.example.com:44x3", "vless://id@srv.example.com:70000",
                           "vless://id@[2001:db8::1:443", "vless://id@[zz::1]:443", "vless://id@srv example.com:443",
                           "vless://id@srv%00.example.com:443", "vless://id@srv%2F%40x.example.com:443",
                           "hy2://tok@hy.example.net:-1", "vless://id@srv.example.com:443?type=\xff\xfe"}) {
    try {
      xrayConfigFromLink(link);
      ADD_FAILURE() << "accepted: " << link;
    } catch (const Exception& e) {
      EXPECT_EQ(textOf(e).rfind("Exception: ", 0), 0u) << link;
    } catch (const std::exception& e) {
      ADD_FAILURE() << link << " raised a non-ordinary failure: " << e.what();
    }
  }
}

TEST(LinkFailureTest, BrokenEscapesInValuesAreKeptNotFatal) {
  // A "%" that starts no escape is read literally; decoded bytes that are not
  // UTF-8 are replaced, so the document can always be written out.
  ordered_json doc = xrayConfigFromLink("vless://id@srv.example.com?type=ws&path=%2Fa%zz%&host=%C3%28");
  // %C3 opens a two-byte sequence that %28 cannot continue. Only the lead byte becomes U+FFFD, and
  // '(' survives.
  EXPECT_EQ(doc["outbounds"][0]["streamSettings"]["wsSettings"].dump(),
            "{\"path\":\"/a%zz%\",\"headers\":{\"Host\":\"\uFFFD(\"}}");
  EXPECT_NO_THROW(doc.dump());
  // A NUL byte is text, not an encoding error, and does not cut the value.
  ordered_json nul = xrayConfigFromLink("vless://id@srv.example.com?type=ws&path=%2Fa%00b%FF");
  EXPECT_EQ(nul["outbounds"][0]["streamSettings"]["wsSettings"]["path"].dump(), "\"/a\\u0000b\uFFFD\"");
}

TEST(ShareLinkTest, QueryKeysAbsentEmptyAndValueless) {
  // The query parser keeps "a=" and a bare "b" as present keys with empty values, and skips the
  // pair whose key is empty. Keys are decoded like values, so "d%20e" is the key "d e". Repeated
  // keys collapse to one entry holding the last value: a, b, c and "d e" make 4.
  ShareLink link = parseShareLink("vless://u@h.example:1?a=&b&=skipped&c=1&c=2&d%20e=f+g#frag");
  EXPECT_EQ(link.scheme, "vless");
  ASSERT_NE(link.query.find("a"), nullptr);
  EXPECT_EQ(*link.query.find("a"), "");
  ASSERT_NE(link.query.find("b"), nullptr);
  EXPECT_EQ(*link.query.find("b"), "");
  EXPECT_EQ(link.query.find("z"), nullptr);
  EXPECT_EQ(link.query.get("c"), "2");
  EXPECT_EQ(link.query.get("d e"), "f g");
  EXPECT_EQ(link.query.entries().size(), 4u);
  EXPECT_EQ(link.fragment, "frag");
  EXPECT_EQ(link.port, 1);
}

}  // namespace
}  // namespace quorvel
