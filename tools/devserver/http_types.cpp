/*
 * Implements the helpers handlers use to read requests and build answers. The checked JSON field
 * readers turn a missing or wrongly typed field into a 422 HttpError that names the field in «»
 * quotes. jsonObject rejects a body that is nested too deeply before parsing it and answers 400
 * for text that is not a JSON object.
 */
#include "http_types.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace quorvel::devserver {

const char* const kMirrorDomains[3] = {"m1.localhost", "m2.localhost", "m3.localhost"};

namespace {
std::string lowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string field(const char* key) { return std::string("«") + key + "»"; }
}  // namespace

// Names are compared in lower case. When a header is sent more than once, the first occurrence
// wins.
std::string HttpRequest::header(const std::string& name) const {
  std::string want = lowerAscii(name);
  for (auto& [k, v] : headers)
    if (lowerAscii(k) == want) return v;
  return "";
}

// Counts brackets rather than parsing. Brackets inside strings are skipped, with escapes honoured,
// and unmatched closers never take the depth below zero. Example: {"a":[1,{"b":"]"}]} gives 3,
// with the "]" in the string ignored.
size_t jsonDepth(const std::string& text) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

nlohmann::json HttpRequest::jsonObject() const {
  // Deep nesting would only cost stack further on (printing, copying).
  if (jsonDepth(body) > kMaxJsonDepth) throw HttpError(400, "Некорректный запрос: слишком глубокая вложенность");
  // With exceptions turned off, bad text comes back marked as discarded instead of throwing.
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded()) throw HttpError(400, "Некорректный запрос: тело не является JSON");
  if (!j.is_object()) throw HttpError(400, "Некорректный запрос: ожидался JSON-объект");
  return j;
}

// Eighteen digits at most stay below the int64 maximum, so stoll cannot overflow. "007" gives 7,
// while "-1", "" or a missing placeholder give 400.
int64_t HttpRequest::idParam(size_t i) const {
  const std::string& s = i < params.size() ? params[i] : std::string();
  bool digits = !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) throw HttpError(400, "Некорректный идентификатор");
  return std::stoll(s);
}

std::string HttpRequest::linkDomain() const { return domain.empty() ? kMirrorDomains[0] : domain; }

std::string HttpRequest::siteUrl() const { return "https://" + linkDomain() + ":" + std::to_string(port); }

HttpResponse HttpResponse::json(const nlohmann::json& value, int status) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json";
  // Invalid UTF-8 from a client's text must not stop the answer.
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

HttpResponse HttpResponse::detail(int status, const std::string& text) {
  return json(nlohmann::json{{"detail", text}}, status);
}

HttpResponse HttpResponse::ok() { return json(nlohmann::json{{"ok", true}}); }

HttpResponse HttpResponse::html(const std::string& page, int status) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = page;
  return r;
}

// The status stays at its default of 200.
HttpResponse HttpResponse::bytes(std::string data, const std::string& contentType) {
  HttpResponse r;
  r.contentType = contentType;
  r.body = std::move(data);
  return r;
}

std::string requireString(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) throw HttpError(422, "Не заполнено поле " + field(key));
  if (!it->is_string()) throw HttpError(422, "Поле " + field(key) + " должно быть строкой");
  return it->get<std::string>();
}

std::optional<std::string> optionalString(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw HttpError(422, "Поле " + field(key) + " должно быть строкой");
  return it->get<std::string>();
}

bool requireBool(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) throw HttpError(422, "Не заполнено поле " + field(key));
  if (!it->is_boolean()) throw HttpError(422, "Поле " + field(key) + " должно быть true или false");
  return it->get<bool>();
}

// Absence is checked here to give the "not filled" sentence. The type check and the value come
// from nullableInt, so 1.5 or "1" give 422.
int64_t requireInt(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) throw HttpError(422, "Не заполнено поле " + field(key));
  auto v = nullableInt(body, key);
  return *v;
}

std::optional<int64_t> nullableInt(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  throw HttpError(422, "Поле " + field(key) + " должно быть целым числом");
}

// Only space, tab, CR and LF count as blank; an all-blank string gives "".
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Counts code points: "Привет" is 12 bytes and 6 characters.
size_t utf8Length(const std::string& s) {
  if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) throw HttpError(400, "Текст должен быть в UTF-8");
  return size_t(g_utf8_strlen(s.data(), gssize(s.size())));
}

}  // namespace quorvel::devserver
