#include "vpn/xray_link.h"

#include "runtime/utf8.h"
#include "vpn/json_build.h"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quorvel {

using nlohmann::ordered_json;

namespace {

using json_build::arr;
using json_build::obj;
using json_build::objWithRoom;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// Replaces every byte that does not belong to a valid UTF-8 sequence with
// U+FFFD, as the JSON writer needs valid text.
std::string validUtf8(std::string text) {
  if (utf8::isValid(text)) return text;
  std::string out;
  out.reserve(text.size() + 8);
  std::string_view rest = text;
  while (!rest.empty()) {
    const gchar* bad = nullptr;
    if (g_utf8_validate_len(rest.data(), rest.size(), &bad)) {
      out.append(rest);
      break;
    }
    size_t good = static_cast<size_t>(bad - rest.data());
    out.append(rest.substr(0, good));
    if (*bad == '\0') out.push_back('\0');
    else out.append("\xEF\xBF\xBD");
    rest.remove_prefix(good + 1);
  }
  return out;
}

// Percent-decodes without checking the bytes that result. `highByte`, when
// given, tells whether an escape gave a byte of 0x80 or above: only such a
// byte can make text that was UTF-8 stop being UTF-8.
std::string percentDecodeBytes(std::string_view text, bool plusIsSpace, bool* highByte = nullptr);

// Percent-decodes a part of a link already checked as UTF-8: a slice cut at
// ASCII delimiters stays UTF-8, and so does one whose escapes are all ASCII.
std::string decodeLinkPart(std::string_view text, bool plusIsSpace) {
  bool highByte = false;
  std::string out = percentDecodeBytes(text, plusIsSpace, &highByte);
  return highByte ? validUtf8(std::move(out)) : out;
}

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void parseQuery(std::string_view query, LinkQuery& out) {
  out.reserve(static_cast<size_t>(std::count(query.begin(), query.end(), '&')) + 1);
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view part = query.substr(pos, amp - pos);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      if (!part.empty()) out.set(decodeLinkPart(part, true), std::string());
    } else if (eq != 0) {
      out.set(decodeLinkPart(part.substr(0, eq), true), decodeLinkPart(part.substr(eq + 1), true));
    }
    pos = amp + 1;
  }
}

// Characters a host may not hold even in a lenient reading.
bool forbiddenInHost(unsigned char c) {
  if (c < 0x21 || c == 0x7F) return true;
  switch (c) {
    case '<': case '>': case '"': case '{': case '}': case '|': case '\\': case '^': case '`':
    case '[': case ']': case '@': case ':':
      return true;
    default:
      return false;
  }
}

void parseAuthority(std::string_view authority, ShareLink& out) {
  // The last "@" ends the user part, so an auth text holding an unescaped "@"
  // still leaves the right host.
  size_t at = authority.rfind('@');
  std::string_view hostPort = authority;
  if (at != std::string_view::npos) {
    out.userInfo = std::string(authority.substr(0, at));
    out.hasUserInfo = true;
    hostPort = authority.substr(at + 1);
  }
  std::string_view host;
  std::string_view portText;
  bool hasPort = false;
  if (!hostPort.empty() && hostPort.front() == '[') {
    size_t close = hostPort.find(']');
    if (close == std::string_view::npos) throw LinkFormatError("Invalid IPv6 host in link");
    host = hostPort.substr(1, close - 1);
    for (char c : host) {
      if (hexValue(c) < 0 && c != ':' && c != '.') throw LinkFormatError("Invalid IPv6 host in link");
    }
    if (host.find(':') == std::string_view::npos) throw LinkFormatError("Invalid IPv6 host in link");
    std::string_view rest = hostPort.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') throw LinkFormatError("Invalid host in link");
      portText = rest.substr(1);
      hasPort = true;
    }
    out.host.reserve(host.size());
    for (char c : host) out.host.push_back(lowerAscii(c));
  } else {
    size_t colon = hostPort.find(':');
    host = hostPort.substr(0, colon);
    if (colon != std::string_view::npos) {
      portText = hostPort.substr(colon + 1);
      hasPort = true;
    }
    for (char c : host) {
      if (forbiddenInHost(static_cast<unsigned char>(c))) throw LinkFormatError("Invalid host in link");
    }
    bool highByte = false;
    std::string decoded = percentDecodeBytes(host, false, &highByte);
    if (highByte && !utf8::isValid(decoded)) throw LinkFormatError("Invalid host in link");
    for (char& c : decoded) {
      // An escape must not smuggle in what the host may not hold as written.
      if (forbiddenInHost(static_cast<unsigned char>(c))) throw LinkFormatError("Invalid host in link");
      c = lowerAscii(c);
    }
    out.host = std::move(decoded);
  }
  if (hasPort && !portText.empty()) {
    long value = 0;
    for (char c : portText) {
      if (!isAsciiDigit(c)) throw LinkFormatError("Invalid port in link");
      value = value * 10 + (c - '0');
      if (value > 65535) throw LinkFormatError("Invalid port in link");
    }
    out.port = static_cast<int>(value);
  }
}

// ---- the base document of a vless link ----

const char* const kUserAgents[] = {
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/53.0.2785.143 Safari/537.36",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 10_0_2 like Mac OS X) AppleWebKit/601.1 (KHTML, like "
    "Gecko) CriOS/53.0.2785.109 Mobile/14A456 Safari/601.1.46",
};

constexpr std::string_view kAppleHost = "www.apple.com";

ordered_json splitList(std::string_view text) {
  ordered_json list(nlohmann::detail::value_t::array);
  size_t pos = 0;
  while (true) {
    size_t comma = text.find(',', pos);
    list.emplace_back(std::string(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos)));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return list;
}

// The document around the proxy outbound: everything the link does not decide.
// Names resolve to IPv4 only and the direct route dials IPv4: the tunnel
// carries no IPv6.
ordered_json baseDocument(ordered_json proxy) {
  return obj(
      "log", obj("access", "", "error", "", "loglevel", "error", "dnsLog", false),
      "inbounds",
      arr(obj("tag", "in_proxy", "port", 1080, "protocol", "socks", "listen", "127.0.0.1", "settings",
              obj("auth", "noauth", "udp", true, "userLevel", 8), "sniffing", obj("enabled", false))),
      "outbounds",
      arr(std::move(proxy), obj("tag", "direct", "protocol", "freedom", "settings", obj("domainStrategy", "UseIPv4")),
          obj("tag", "blackhole", "protocol", "blackhole")),
      "dns", obj("servers", arr("8.8.8.8", "8.8.4.4"), "queryStrategy", "UseIPv4"),
      "routing", obj("domainStrategy", "UseIp"));
}

// A query value, or `fallback` when the key is absent.
std::string_view valueOr(const LinkQuery& q, std::string_view key, std::string_view fallback = {}) {
  const std::string* value = q.find(key);
  return value ? std::string_view(*value) : fallback;
}

bool isXhttp(std::string_view type) { return type == "xhttp" || type == "splithttp"; }

// Writing a document recurses once per nesting level, so an `extra` nested
// deeper than any real setting needs is treated like broken JSON.
constexpr int kMaxExtraDepth = 32;

bool nestedWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// xhttp (and its old name splithttp): the path, a host only when one is
// given, the mode, and `extra` when it is a JSON object.
ordered_json xhttpSettings(const LinkQuery& q) {
  ordered_json xhttp = objWithRoom(4, "path", valueOr(q, "path", "/"));
  auto& members = xhttp.get_ref<ordered_json::object_t&>();
  const std::string* host = q.find("host");
  if (host && !host->empty()) members.emplace_back("host", *host);
  members.emplace_back("mode", valueOr(q, "mode", "auto"));
  const std::string* extra = q.find("extra");
  if (extra && !extra->empty() && nestedWithin(*extra, kMaxExtraDepth)) {
    ordered_json parsed = ordered_json::parse(*extra, nullptr, false);
    if (parsed.is_object()) members.emplace_back("extra", std::move(parsed));
  }
  return xhttp;
}

// The transport and security objects of a stream. The core does not care
// about their order, but a fixed one keeps the written file stable and
// comparable.
enum class StreamKey { tcp, kcp, ws, http, tls, quic, reality, grpc, xhttp, none };
constexpr std::string_view kStreamKeys[] = {"tcpSettings", "kcpSettings",     "wsSettings",   "httpSettings",
                                            "tlsSettings", "quicSettings",    "realitySettings", "grpcSettings",
                                            "xhttpSettings"};

ordered_json vlessStreamSettings(const LinkQuery& q) {
  const std::string_view type = valueOr(q, "type", "tcp");
  const std::string_view security = valueOr(q, "security");
  const std::string* host = q.find("host");
  const std::string* path = q.find("path");
  const bool xhttp = isXhttp(type);

  ordered_json stream = objWithRoom(4, "network", xhttp ? std::string_view("xhttp") : type, "security", security);

  // Transport object and the server name used when the link has no `sni`.
  StreamKey transportKey = StreamKey::none;
  ordered_json transport;
  std::string defaultSni;
  if (type == "tcp") {
    transportKey = StreamKey::tcp;
    if (valueOr(q, "headerType") != "http") {
      transport = obj("header", obj("type", "none"));
      if (host && !host->empty()) defaultSni = *host;
    } else if (host && path && host->empty() && path->empty()) {
      transport = obj("header", obj("type", "http"));
    } else {
      ordered_json hosts = host ? splitList(*host) : ordered_json("");
      if (hosts.is_array() && !hosts.empty()) defaultSni = hosts.front().get<std::string>();
      ordered_json headers = obj("Host", std::move(hosts), "User-Agent", arr(kUserAgents[0], kUserAgents[1]),
                                 "Accept-Encoding", arr("gzip, deflate"), "Connection", arr("keep-alive"), "Pragma",
                                 "no-cache");
      ordered_json request = obj("path", path ? splitList(*path) : arr("/"), "headers", std::move(headers), "version",
                                 "1.1", "method", "GET");
      transport = obj("header", obj("type", "http", "request", std::move(request)));
    }
  } else if (type == "kcp") {
    transportKey = StreamKey::kcp;
    transport = objWithRoom(9, "mtu", 1350, "tti", 50, "uplinkCapacity", 12, "downlinkCapacity", 100, "congestion",
                            false, "readBufferSize", 1, "writeBufferSize", 1, "header",
                            obj("type", valueOr(q, "headerType", "none")));
    const std::string* seed = q.find("seed");
    if (seed && !seed->empty()) transport.get_ref<ordered_json::object_t&>().emplace_back("seed", *seed);
  } else if (type == "ws") {
    transportKey = StreamKey::ws;
    defaultSni = host ? *host : std::string();
    transport = obj("path", path ? std::string_view(*path) : std::string_view("/"), "headers", obj("Host", defaultSni));
  } else if (type == "h2" || type == "http") {
    transportKey = StreamKey::http;
    stream["network"] = "h2";
    ordered_json hosts = host ? splitList(*host) : ordered_json("");
    if (hosts.is_array() && !hosts.empty()) defaultSni = hosts.front().get<std::string>();
    transport = obj("host", std::move(hosts), "path", path ? std::string_view(*path) : std::string_view("/"));
  } else if (type == "quic") {
    transportKey = StreamKey::quic;
    transport = obj("security", valueOr(q, "quicSecurity", "none"), "key", valueOr(q, "key"), "header",
                    obj("type", valueOr(q, "headerType", "none")));
  } else if (type == "grpc") {
    transportKey = StreamKey::grpc;
    if (host) defaultSni = *host;
    transport = obj("serviceName", valueOr(q, "serviceName"), "multiMode", valueOr(q, "mode") == "multi");
  } else if (xhttp) {
    transportKey = StreamKey::xhttp;
    transport = xhttpSettings(q);
  }

  const bool reality = security == "reality";
  const StreamKey securityKey = security == "tls" ? StreamKey::tls : reality ? StreamKey::reality : StreamKey::none;
  ordered_json securityObject;
  if (securityKey != StreamKey::none) {
    securityObject = objWithRoom(8);
    auto& members = securityObject.get_ref<ordered_json::object_t&>();
    // REALITY checks the server by its key, not a certificate chain.
    if (reality) members.emplace_back("allowInsecure", true);
    const std::string* sni = q.find("sni");
    // REALITY servers that borrow Apple's main web host want no server name
    // with vision over tcp and with xhttp.
    const bool appleBorrowed = reality && sni && *sni == kAppleHost &&
                               ((type == "tcp" && valueOr(q, "flow") == "xtls-rprx-vision") || xhttp);
    members.emplace_back("serverName", appleBorrowed ? std::string() : sni ? *sni : defaultSni);
    const std::string* alpn = q.find("alpn");
    if (alpn && !alpn->empty()) members.emplace_back("alpn", splitList(*alpn));
    if (const std::string* fp = q.find("fp")) members.emplace_back("fingerprint", *fp);
    members.emplace_back("show", false);
    members.emplace_back("publicKey", valueOr(q, "pbk"));
    members.emplace_back("shortId", valueOr(q, "sid"));
    members.emplace_back("spiderX", valueOr(q, "spx"));
  }

  auto& members = stream.get_ref<ordered_json::object_t&>();
  for (int i = 0; i < static_cast<int>(StreamKey::none); ++i) {
    if (i == static_cast<int>(transportKey)) members.emplace_back(kStreamKeys[i], std::move(transport));
    if (i == static_cast<int>(securityKey)) members.emplace_back(kStreamKeys[i], std::move(securityObject));
  }
  return stream;
}

ordered_json vlessConfig(std::string_view trimmed, const ShareLink& link) {
  // The vless reader takes only the canonical lower-case form.
  if (trimmed.substr(0, 8) != "vless://" || link.host.empty()) throw std::invalid_argument("url is invalid");
  const LinkQuery& q = link.query;
  const std::string_view encryption = valueOr(q, "encryption", "none");
  // xhttp has no flow, unless the link asks for VLESS encryption, which
  // takes it along.
  const bool vlessEncryption = !encryption.empty() && encryption != "none";
  const bool flowless = isXhttp(valueOr(q, "type", "tcp")) && !vlessEncryption;
  ordered_json user = obj("id", link.userInfo, "security", "auto", "level", 8, "encryption", encryption, "flow",
                          flowless ? std::string_view() : valueOr(q, "flow"));
  ordered_json proxy =
      obj("tag", "proxy", "protocol", "vless", "settings",
          obj("vnext", arr(obj("address", link.host, "port", link.port.value_or(443), "users", arr(std::move(user))))),
          "streamSettings", vlessStreamSettings(q), "mux", obj("enabled", false, "concurrency", 8));
  return baseDocument(std::move(proxy));
}

ordered_json hysteriaConfig(const ShareLink& link) {
  const LinkQuery& q = link.query;
  std::string auth = decodeLinkPart(link.userInfo, false);
  if (auth.empty()) throw UnsupportedProtocolException();
  const int port = link.port.value_or(443);
  const std::string& host = link.host;
  if (host.empty()) throw std::invalid_argument("url is invalid");

  const std::string_view pin = valueOr(q, "pinSHA256", valueOr(q, "pinsha256"));
  const std::string_view obfsPassword = valueOr(q, "obfs-password");
  const std::string_view sni = valueOr(q, "sni");

  ordered_json tls = objWithRoom(3, "serverName", sni.empty() ? std::string_view(host) : sni, "alpn", arr("h3"));
  if (!pin.empty()) tls.get_ref<ordered_json::object_t&>().emplace_back("pinnedPeerCertSha256", pin);

  ordered_json stream = objWithRoom(5, "network", "hysteria", "hysteriaSettings",
                                    obj("version", 2, "auth", std::move(auth)), "security", "tls", "tlsSettings",
                                    std::move(tls));
  if (valueOr(q, "obfs") == "salamander" && !obfsPassword.empty()) {
    stream.get_ref<ordered_json::object_t&>().emplace_back(
        "finalmask", obj("udp", arr(obj("type", "salamander", "settings", obj("password", obfsPassword)))));
  }
  ordered_json outbound = obj("tag", "proxy", "protocol", "hysteria", "settings",
                              obj("version", 2, "address", host, "port", port), "streamSettings", std::move(stream));

  // The rest of the document is the one a plain vless link gives; its proxy
  // outbound is the one replaced here. Built directly rather than through a
  // scaffold link text, so an auth holding "#", "?" or "@" or an IPv6 host
  // cannot break it.
  return baseDocument(std::move(outbound));
}

}  // namespace

UnsupportedProtocolException::UnsupportedProtocolException()
    : Failure(sentenceOf(FailureKind::unsupportedProtocol)) {}

const std::string* LinkQuery::find(std::string_view key) const {
  for (const auto& [k, v] : items) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::string LinkQuery::get(std::string_view key, std::string_view fallback) const {
  const std::string* value = find(key);
  return value ? *value : std::string(fallback);
}

void LinkQuery::set(std::string key, std::string value) {
  for (auto& [k, v] : items) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  items.emplace_back(std::move(key), std::move(value));
}


namespace {

std::string percentDecodeBytes(std::string_view text, bool plusIsSpace, bool* highByte) {
  auto plainRunEnd = [&](size_t from) {
    while (from < text.size() && text[from] != '%' && !(plusIsSpace && text[from] == '+')) ++from;
    return from;
  };
  size_t j = plainRunEnd(0);
  // Most parts of a link hold nothing to decode.
  if (j == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (true) {
    // Runs without an escape (or a plus to turn) are copied whole.
    out.append(text.data() + i, j - i);
    if (j == text.size()) break;
    i = j + 1;
    if (text[j] == '%' && j + 2 < text.size()) {
      int hi = hexValue(text[j + 1]);
      int lo = hexValue(text[j + 2]);
      if (hi >= 0 && lo >= 0) {
        if (hi >= 8 && highByte) *highByte = true;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i = j + 3;
      } else {
        out.push_back('%');
      }
    } else {
      out.push_back(text[j] == '+' ? ' ' : '%');
    }
    j = plainRunEnd(i);
  }
  return out;
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  return validUtf8(percentDecodeBytes(text, plusIsSpace));
}

ShareLink parseShareLink(std::string_view text) {
  if (!utf8::isValid(text)) throw LinkFormatError("Link is not UTF-8 text");
  ShareLink link;
  size_t pos = 0;
  // Scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  if (!text.empty() && isAsciiAlpha(text[0])) {
    size_t i = 1;
    while (i < text.size() && (isAsciiAlpha(text[i]) || isAsciiDigit(text[i]) || text[i] == '+' || text[i] == '-' ||
                               text[i] == '.'))
      ++i;
    if (i < text.size() && text[i] == ':') {
      link.scheme.reserve(i);
      for (size_t k = 0; k < i; ++k) link.scheme.push_back(lowerAscii(text[k]));
      pos = i + 1;
    }
  }
  // A plain loop: find_first_of looks each character up in the set with a
  // call of its own.
  size_t hierEnd = pos;
  while (hierEnd < text.size() && text[hierEnd] != '?' && text[hierEnd] != '#') ++hierEnd;
  std::string_view hier = text.substr(pos, hierEnd - pos);
  if (hier.substr(0, 2) == "//") {
    std::string_view authority = hier.substr(2);
    authority = authority.substr(0, authority.find('/'));
    parseAuthority(authority, link);
  }
  pos = hierEnd;
  if (pos < text.size() && text[pos] == '?') {
    size_t queryEnd = text.find('#', pos + 1);
    if (queryEnd == std::string_view::npos) queryEnd = text.size();
    parseQuery(text.substr(pos + 1, queryEnd - pos - 1), link.query);
    pos = queryEnd;
  }
  if (pos < text.size() && text[pos] == '#') {
    link.hasFragment = true;
    link.fragment = std::string(text.substr(pos + 1));
  }
  return link;
}

ordered_json xrayConfigFromLink(const std::string& link) {
  std::string_view trimmed = trimSpace(link);
  // The scheme decides first: a link of a foreign protocol is refused with the
  // user's sentence whatever the rest of it looks like.
  std::string scheme;
  {
    size_t colon = trimmed.find(':');
    size_t stop = trimmed.find_first_of("/?#");
    if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) {
      for (char c : trimmed.substr(0, colon)) scheme.push_back(lowerAscii(c));
    }
  }
  const bool hysteria = scheme == "hysteria2" || scheme == "hy2";
  if (!hysteria && scheme != "vless") throw UnsupportedProtocolException();
  ShareLink parsed = parseShareLink(trimmed);
  if (hysteria) return hysteriaConfig(parsed);
  return vlessConfig(trimmed, parsed);
}

}  // namespace quorvel
