#include "api/documents.h"

#include <glib.h>

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "api/endpoints.h"
#include "api/json_read.h"

namespace quorvel {

using nlohmann::json;
using namespace jsonread;

namespace {

// Nesting deeper than this is no answer of ours, and deep trees cost stack
// when they are parsed and written out again.
constexpr std::size_t kMaxJsonDepth = 128;

// True when no array or object of `text` nests deeper than `limit`. One pass
// over the bytes, strings skipped: the parser's own depth callback rescans
// each finished object's parent, which turns large answers quadratic.
bool depthWithin(const std::string& text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims ASCII white space, no-break spaces and byte-order marks.
std::string trim(const std::string& s) {
  static const std::string nbsp = "\xC2\xA0", bom = "\xEF\xBB\xBF";
  std::size_t b = 0, e = s.size();
  for (;;) {
    if (b < e && isSpace(s[b])) {
      ++b;
    } else if (e - b >= 2 && s.compare(b, 2, nbsp) == 0) {
      b += 2;
    } else if (e - b >= 3 && s.compare(b, 3, bom) == 0) {
      b += 3;
    } else {
      break;
    }
  }
  for (;;) {
    if (e > b && isSpace(s[e - 1])) {
      --e;
    } else if (e - b >= 2 && s.compare(e - 2, 2, nbsp) == 0) {
      e -= 2;
    } else if (e - b >= 3 && s.compare(e - 3, 3, bom) == 0) {
      e -= 3;
    } else {
      break;
    }
  }
  return s.substr(b, e - b);
}

// Value of every byte in either Base64 alphabet; -1 for anything else.
constexpr std::array<std::int8_t, 256> kBase64Values = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = std::int8_t(i);
    t['a' + i] = std::int8_t(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = std::int8_t(52 + i);
  t['+'] = t['-'] = 62;
  t['/'] = t['_'] = 63;
  return t;
}();

// Strict Base64 (either alphabet, padding required): anything else is a
// format error rather than silently skipped characters.
std::optional<std::string> decodeBase64(const std::string& text) {
  const std::size_t n = text.size();
  if (n % 4 != 0) return std::nullopt;
  if (n == 0) return std::string();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  // Padding: one or two '=' at the very end only.
  const std::size_t pad = in[n - 1] == '=' ? (in[n - 2] == '=' ? 2 : 1) : 0;
  std::string out(n / 4 * 3 - pad, '\0');
  char* o = out.data();
  const std::size_t whole = pad ? n - 4 : n;
  for (std::size_t i = 0; i < whole; i += 4) {
    const int a = kBase64Values[in[i]], b = kBase64Values[in[i + 1]], c = kBase64Values[in[i + 2]],
              d = kBase64Values[in[i + 3]];
    if ((a | b | c | d) < 0) return std::nullopt;
    const unsigned v = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
    *o++ = char(v >> 16);
    *o++ = char((v >> 8) & 0xFF);
    *o++ = char(v & 0xFF);
  }
  if (pad) {
    const int a = kBase64Values[in[n - 4]], b = kBase64Values[in[n - 3]];
    const int c = pad == 2 ? 0 : kBase64Values[in[n - 2]];
    if ((a | b | c) < 0) return std::nullopt;
    const unsigned v = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6);
    *o++ = char(v >> 16);
    if (pad == 1) *o++ = char((v >> 8) & 0xFF);
  }
  return out;
}

// An absolute https address with a host.
bool isHttps(const std::string& link) {
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri);
  bool ok = g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 && host && *host;
  g_uri_unref(uri);
  return ok;
}

}  // namespace

std::optional<json> decodeJson(const std::string& body) {
  if (!g_utf8_validate(body.data(), gssize(body.size()), nullptr)) return std::nullopt;
  if (!depthWithin(body, kMaxJsonDepth)) return std::nullopt;
  try {
    return json::parse(body);
  } catch (const json::exception&) {
    // Syntax, and numbers out of range ("1e400"): an answer we cannot read.
    return std::nullopt;
  }
}

json decodeJsonOrFail(const std::string& body) {
  auto v = decodeJson(body);
  if (!v) throw RecordError("Неверный ответ сервера");
  return std::move(*v);
}

std::vector<std::string> readSubscription(const std::string& body) {
  auto raw = decodeBase64(trim(body));
  if (!raw || !g_utf8_validate(raw->data(), gssize(raw->size()), nullptr))
    throw Exception(sentenceOf(FailureKind::subscriptionFormat));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto end = raw->find('\n', start);
    std::string line = raw->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!trim(line).empty()) lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::map<std::string, double> readServerLoads(const std::string& body) {
  json j = decodeJsonOrFail(body);
  if (!j.is_array()) throw RecordError("Неверный ответ сервера");
  std::map<std::string, double> loads;
  for (const auto& entry : j) {
    object(entry, "load");
    loads[reqString(entry, "host")] = reqReal(entry, "load");
  }
  return loads;
}

std::optional<AppUpdate> readUpdateManifest(const std::string& body, long long currentBuild,
                                            const Endpoints& endpoints) {
  json j = decodeJsonOrFail(body);
  object(j, "manifest");
  AppUpdate update;
  update.build = reqCut(j, "build");
  if (currentBuild >= update.build) return std::nullopt;
  json urls = json::object();
  if (auto u = field(j, "urls"); u && u->is_object()) urls = *u;
  update.version = stringOr(j, "version", "");
  std::string link = endpoints.site();
  if (auto l = urls.find("linux"); l != urls.end() && l->is_string()) link = l->get<std::string>();
  if (!g_uri_is_valid(link.c_str(), G_URI_FLAGS_NONE, nullptr)) throw RecordError("Неверный ответ сервера (urls)");
  // The address is opened in the browser or its package installed as root:
  // anything but https (file:, smb:, http:) gets the service's own site.
  if (!isHttps(link)) link = endpoints.site();
  update.url = endpoints.onDomain(link, endpoints.domain());
  // A size in bytes, when given, caps the download.
  if (auto size = optCut(j, "size"); size && *size > 0) update.size = *size;
  return update;
}

}  // namespace quorvel
