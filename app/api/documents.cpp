#include "api/documents.h"

#include <glib.h>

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

int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Strict Base64 (either alphabet, padding required): anything else is a
// format error rather than silently skipped characters.
std::optional<std::string> decodeBase64(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = text[i + k];
      if (c == '=') {
        if (i + 4 != text.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
      } else {
        if (pad) return std::nullopt;
        v[k] = base64Value(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out += char((n >> 16) & 0xFF);
    if (pad < 2) out += char((n >> 8) & 0xFF);
    if (pad < 1) out += char(n & 0xFF);
  }
  return out;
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

std::optional<AppUpdate> readUpdateManifest(const std::string& body, long long currentBuild) {
  json j = decodeJsonOrFail(body);
  object(j, "manifest");
  AppUpdate update;
  update.build = reqCut(j, "build");
  if (currentBuild >= update.build) return std::nullopt;
  json urls = json::object();
  if (auto u = field(j, "urls"); u && u->is_object()) urls = *u;
  update.version = stringOr(j, "version", "");
  std::string link = Endpoints::site();
  if (auto l = urls.find("linux"); l != urls.end() && l->is_string()) link = l->get<std::string>();
  if (!g_uri_is_valid(link.c_str(), G_URI_FLAGS_NONE, nullptr)) throw RecordError("Неверный ответ сервера (urls)");
  update.url = Endpoints::onDomain(link, Endpoints::domain());
  return update;
}

}  // namespace quorvel
