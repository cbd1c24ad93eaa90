#pragma once
// Switches that make one mirror domain misbehave the way blocked or broken
// networks do, and the log of requests seen per domain (tests check headers
// and query strings with it).
#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::devserver {

enum class Fault {
  none,
  hang,            // accept and never answer
  reset,           // close the connection without an answer
  status451,       // a filter's "unavailable for legal reasons"
  status522,       // a CDN's "origin timed out"
  html403,         // a middlebox's HTML refusal
  json403,         // our own refusal
  badjson,         // 200 whose body is not JSON
  error500,        // 500 without a detail
  error500detail,  // 500 with a detail
  unauthorized,    // 401 for every request that carries a token
};

std::optional<Fault> parseFault(const std::string& name);

// A canned answer for a fault that answers at all.
struct FaultAnswer {
  int status = 0;
  std::string reason;
  std::string contentType;
  std::string body;
};
// The answer of `fault`, or none for none/hang/reset (and for unauthorized
// when the request carries no token).
std::optional<FaultAnswer> faultAnswer(Fault fault, bool hasToken);

class FaultSwitches {
 public:
  void set(const std::string& domain, Fault fault);
  Fault of(const std::string& domain) const;
  void clear() {
    faults.clear();
    failing.clear();
  }

  // The next `times` requests for `path` (as sent, any host) get `answer`
  // instead of being served, so a client's handling of one failed call
  // (and its retry) can be seen.
  void failNext(const std::string& path, int times, FaultAnswer answer);
  // The answer for this request when it is one of those; counts it.
  std::optional<FaultAnswer> takeFailure(const std::string& path);

 private:
  std::map<std::string, Fault> faults;
  struct Failing {
    int times = 0;
    FaultAnswer answer;
  };
  std::map<std::string, Failing> failing;
};

class RequestLog {
 public:
  explicit RequestLog(size_t perDomainLimit = 2000) : limit(perDomainLimit) {}
  // `body`: the request body as sent (kept up to 64 KiB, valid UTF-8 only),
  // so tests can check its exact text; "body_size" is its whole length.
  void add(const std::string& domain, const std::string& method, const std::string& path, const std::string& query,
           const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body = "");
  nlohmann::json list(const std::string& domain) const;  // {"requests": [...]}
  void clear() { byDomain.clear(); }

 private:
  size_t limit;
  std::map<std::string, std::deque<nlohmann::json>> byDomain;
};

}  // namespace quorvel::devserver
