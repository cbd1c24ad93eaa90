/*
 * Holds the test fault state: a named fault per mirror domain, canned answers for those faults,
 * path-based failures for a set number of requests, and a bounded log of requests per domain.
 * parseFault turns a name into a Fault, and faultAnswer turns a Fault into a canned response, or
 * none for none, hang, reset and for unauthorized without a token. FaultSwitches keeps only active
 * domain faults and path failures that still have requests left. takeFailure uses up one per call.
 * RequestLog keeps at most limit entries per domain and drops the oldest first.
 */
#include "fault_switches.h"

#include <glib.h>

namespace quorvel::devserver {

std::optional<Fault> parseFault(const std::string& name) {
  // Built once on first call. Names must match exactly, including case.
  static const std::map<std::string, Fault> names = {
      {"none", Fault::none},
      {"hang", Fault::hang},
      {"reset", Fault::reset},
      {"status451", Fault::status451},
      {"status522", Fault::status522},
      {"html403", Fault::html403},
      {"json403", Fault::json403},
      {"badjson", Fault::badjson},
      {"error500", Fault::error500},
      {"error500detail", Fault::error500detail},
      {"unauthorized", Fault::unauthorized},
  };
  auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::optional<FaultAnswer> faultAnswer(Fault fault, bool hasToken) {
  const std::string html = "text/html; charset=utf-8";
  const std::string json = "application/json";
  switch (fault) {
    case Fault::none:
    case Fault::hang:
    case Fault::reset:
      return std::nullopt;
    case Fault::status451:
      return FaultAnswer{451, "Unavailable For Legal Reasons", html,
                         "<html><body><h1>Доступ к ресурсу ограничен</h1></body></html>"};
    case Fault::status522:
      return FaultAnswer{522, "Connection Timed Out", html,
                         "<html><body><h1>Error 522</h1><p>Connection timed out</p></body></html>"};
    case Fault::html403:
      return FaultAnswer{403, "Forbidden", html, "<html><body><h1>403 Forbidden</h1></body></html>"};
    case Fault::json403:
      return FaultAnswer{403, "Forbidden", json, R"({"detail":"Доступ запрещён"})"};
    case Fault::badjson:
      // A truncated JSON document under status 200, so a client fails while parsing rather than on
      // the status.
      return FaultAnswer{200, "OK", json, R"({"result": [{"id": 1, "status": )"};
    case Fault::error500:
      return FaultAnswer{500, "Internal Server Error", json, R"({"error":"internal"})"};
    case Fault::error500detail:
      return FaultAnswer{500, "Internal Server Error", json, R"({"detail":"Сервис на обслуживании"})"};
    case Fault::unauthorized:
      if (!hasToken) return std::nullopt;
      // Only a request that carries a token gets 401; without one this returns no answer.
      return FaultAnswer{401, "Unauthorized", json, R"({"detail":"Не авторизован"})"};
  }
  // Reached only for a Fault value not listed in the switch.
  return std::nullopt;
}

void FaultSwitches::set(const std::string& domain, Fault fault) {
  // Setting none erases the entry instead of storing it, so of() answers none from its default.
  if (fault == Fault::none) faults.erase(domain);
  else faults[domain] = fault;
}

Fault FaultSwitches::of(const std::string& domain) const {
  auto it = faults.find(domain);
  return it == faults.end() ? Fault::none : it->second;
}

void RequestLog::add(const std::string& domain, const std::string& method, const std::string& path,
                     const std::string& query, const std::vector<std::pair<std::string, std::string>>& headers,
                     const std::string& body) {
  // A body is kept only if it is at most 64 KiB and valid UTF-8; otherwise "body" is empty while
  // body_size still gives the real length.
  constexpr size_t kKeptBody = 64 * 1024;
  nlohmann::json h = nlohmann::json::object();
  // Headers go into a JSON object, so for a repeated name the last value wins.
  for (auto& [k, v] : headers) h[k] = v;
  std::string kept = body.size() <= kKeptBody && g_utf8_validate(body.data(), gssize(body.size()), nullptr) ? body : "";
  auto& list = byDomain[domain];
  list.push_back(nlohmann::json{
      {"method", method}, {"path", path}, {"query", query}, {"headers", h}, {"body", kept}, {"body_size", body.size()}});
  while (list.size() > limit) list.pop_front();
}

nlohmann::json RequestLog::list(const std::string& domain) const {
  nlohmann::json out = nlohmann::json::array();
  // An unknown domain answers {"requests": []}.
  auto it = byDomain.find(domain);
  if (it != byDomain.end())
    for (auto& r : it->second) out.push_back(r);
  return nlohmann::json{{"requests", out}};
}

void FaultSwitches::failNext(const std::string& path, int times, FaultAnswer answer) {
  // A count of 0 or less clears any pending failure for the path.
  if (times > 0) failing[path] = Failing{times, std::move(answer)};
  else failing.erase(path);
}

std::optional<FaultAnswer> FaultSwitches::takeFailure(const std::string& path) {
  auto it = failing.find(path);
  if (it == failing.end()) return std::nullopt;
  FaultAnswer answer = it->second.answer;
  // With failNext(path, 2, …) the first two calls return the answer and erase the entry on the
  // second; the third returns nullopt.
  if (--it->second.times <= 0) failing.erase(it);
  return answer;
}

}  // namespace quorvel::devserver
