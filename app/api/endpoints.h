#pragma once
// The service's three mirror domains and the failover every backend request
// goes through: the domain that answered last is tried first, an answer from a
// blocking middlebox counts as no answer, and each attempt has its own time
// limit.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/errors.h"
#include "runtime/task.h"

namespace quorvel {

class PrefStore;

// Where the service lives. The defaults come from the build (the release
// mirrors on port 443 with the system trust store); tests and the demo point
// it at the local backend.
struct EndpointConfig {
  std::vector<std::string> mirrors;  // primary first; exactly three in practice
  int port = 443;
  std::string caFile;  // extra trust anchor; empty = the system trust store

  static EndpointConfig fromBuild();
};

// One HTTP answer, read whole.
struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // raw bytes

  // The value of header `name` (any case), or "" when absent.
  std::string header(const std::string& name) const;
};

// One HTTP exchange for Endpoints::fetch.
struct HttpRequest {
  static constexpr std::size_t kDefaultMaxBody = 8u << 20;

  std::string method = "GET";
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::optional<std::string> body;                           // sent as is (callers add Content-Type)
  // Requests that carry the sign-in token never follow redirects, so the token
  // cannot be carried to another host.
  bool followRedirects = true;
  // A longer body is a protocol failure: nothing of the service is that big.
  std::size_t maxBody = kDefaultMaxBody;
};

class Endpoints {
 public:
  using UriBuilder = std::function<std::string(const std::string& domain)>;
  // Performs one request for a URI. The task must own everything it uses: a
  // timed-out attempt is cancelled but may still run briefly after send moved on.
  using Performer = std::function<Task<HttpAnswer>(std::string uri)>;

  // Replaces the process-wide configuration, returns to the primary domain and
  // forgets the preference store (tests start from a clean state this way).
  static void configure(EndpointConfig config);
  static const EndpointConfig& config();

  // Keeps the store and restores the remembered domain when it is one of ours.
  static void init(PrefStore& store);
  // Makes `domain` the one in use and persists the choice.
  static void remember(const std::string& domain);
  // The domain in use first, then the other two in their fixed order.
  static std::vector<std::string> order();
  // The domain in use.
  static std::string domain();

  // The mirror domain a URI's host belongs to, or none.
  static std::optional<std::string> ourDomainOf(const std::string& uri);
  // The URI moved onto `domain` when it lies on one of ours; otherwise unchanged.
  static std::string onDomain(const std::string& uri, const std::string& domain);
  // The service's web site on the domain in use.
  static std::string site();

  // "https://api." + domain (+ port) + path, and the site's form of it.
  static std::string apiUrl(const std::string& domain, const std::string& path);
  static std::string siteUrl(const std::string& domain, const std::string& path);

  // Runs one request over the domains in `order` (see the header comment);
  // returns the first answer that comes from the service.
  static Task<HttpAnswer> send(UriBuilder uriFor, Performer perform, unsigned firstTryMs = 12000,
                               unsigned nextTryMs = 8000);

  // One plain HTTP exchange through the shared session (no failover, no limit:
  // wrap it in withTimeout).
  static Task<HttpAnswer> fetch(HttpRequest request);

 private:
  static bool notOurs(const HttpAnswer& answer);
};

}  // namespace quorvel
