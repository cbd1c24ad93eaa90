#pragma once
// Requests and answers as the endpoint handlers see them, and the checked
// readers of JSON bodies (every malformed request ends as a 4xx with a
// {"detail": ...} sentence, never as a crash).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::devserver {

struct Account;

// Raised by handlers; the server answers `status` with {"detail": detail}.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& detail) : std::runtime_error(detail), code(status) {}
  int status() const { return code; }

 private:
  int code;
};

struct HttpRequest {
  std::string method;
  std::string path;      // percent-decoded
  std::string rawPath;   // as sent
  std::string rawQuery;  // as sent, without "?"
  std::map<std::string, std::string> query;  // decoded
  std::vector<std::pair<std::string, std::string>> headers;  // as sent
  std::string host;    // Host header without the port, lower case
  std::string domain;  // the mirror domain the host belongs to, "" for other hosts
  std::string body;
  std::vector<std::string> params;  // the path's {placeholders}, in order
  std::string remoteIp;
  int port = 0;  // our own listening port, for links back to us

  Account* account = nullptr;  // set for endpoints that need a sign-in
  int64_t deviceRowId = 0;
  std::string token;

  // Header value by name, ignoring case; "" when absent.
  std::string header(const std::string& name) const;
  // The body as a JSON object; 400 when it is not one.
  nlohmann::json jsonObject() const;
  // The path placeholder `i` as a decimal identifier; 400 when it is not one.
  int64_t idParam(size_t i) const;
  // The domain links should point at: the request's own mirror domain, or the
  // primary one for other hosts.
  std::string linkDomain() const;
  std::string siteUrl() const;  // "https://DOMAIN:PORT"
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  static HttpResponse json(const nlohmann::json& value, int status = 200);
  static HttpResponse detail(int status, const std::string& text);
  static HttpResponse ok();  // {"ok": true}
  static HttpResponse html(const std::string& page, int status = 200);
  static HttpResponse bytes(std::string data, const std::string& contentType);
};

// Checked readers of a JSON object body.
std::string requireString(const nlohmann::json& body, const char* key);
std::optional<std::string> optionalString(const nlohmann::json& body, const char* key);
bool requireBool(const nlohmann::json& body, const char* key);
int64_t requireInt(const nlohmann::json& body, const char* key);
// Absent, null or an integer; anything else is a 400.
std::optional<int64_t> nullableInt(const nlohmann::json& body, const char* key);

// Deepest nesting of arrays and objects in a JSON text (strings skipped).
size_t jsonDepth(const std::string& text);
constexpr size_t kMaxJsonDepth = 32;

// Trims ASCII white space at both ends.
std::string trim(const std::string& s);
// Number of Unicode characters in a UTF-8 text; 400 when it is not UTF-8.
size_t utf8Length(const std::string& s);

// The mirror domains of the test service, primary first.
extern const char* const kMirrorDomains[3];

}  // namespace quorvel::devserver
