#pragma once
// The service's three mirror domains and the failover every backend request
// goes through: the domain that answered last is tried first, an answer from a
// blocking middlebox counts as no answer, and each attempt has its own time
// limit.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/errors.h"
#include "runtime/task.h"

typedef struct _SoupSession SoupSession;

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

// One per ApiClient (so one per run): the mirror list, the domain in use and
// the HTTP session every backend request shares. Requests started through an
// instance must end before it goes.
class Endpoints {
 public:
  using UriBuilder = std::function<std::string(const std::string& domain)>;
  // Performs one request for a URI. The task must own everything it uses: a
  // timed-out attempt is cancelled but may still run briefly after send moved on.
  using Performer = std::function<Task<HttpAnswer>(std::string uri)>;

  explicit Endpoints(EndpointConfig config = EndpointConfig::fromBuild());
  ~Endpoints();
  Endpoints(const Endpoints&) = delete;
  Endpoints& operator=(const Endpoints&) = delete;

  // Replaces the configuration, returns to the primary domain and forgets the
  // preference store (tests start from a clean state this way).
  void configure(EndpointConfig config);
  const EndpointConfig& config() const { return cfg; }

  // Keeps the store and restores the remembered domain when it is one of ours.
  void init(PrefStore& store);
  // Makes `domain` the one in use and persists the choice.
  void remember(const std::string& domain);
  // The domain in use first, then the other two in their fixed order.
  std::vector<std::string> order() const;
  // The domain in use.
  const std::string& domain() const { return current; }

  // The mirror domain a URI's host belongs to (host names compare without
  // regard to case), or none.
  std::optional<std::string> ourDomainOf(const std::string& uri) const;
  // The URI moved onto `domain` when it lies on one of ours; otherwise unchanged.
  std::string onDomain(const std::string& uri, const std::string& domain) const;
  // The service's web site on the domain in use.
  std::string site() const;

  // "https://api." + domain (+ port) + path, and the site's form of it.
  std::string apiUrl(const std::string& domain, const std::string& path) const;
  std::string siteUrl(const std::string& domain, const std::string& path) const;

  // Runs one request over the domains in `order` (see the header comment);
  // returns the first answer that comes from the service.
  Task<HttpAnswer> send(UriBuilder uriFor, Performer perform, unsigned firstTryMs = 12000, unsigned nextTryMs = 8000);

  // One plain HTTP exchange through the shared session (no failover, no limit:
  // wrap it in withTimeout). It holds its own reference to the session.
  Task<HttpAnswer> fetch(HttpRequest request);

  // Whether an answer comes from something other than the service.
  static bool notOurs(const HttpAnswer& answer);

 private:
  SoupSession* sharedSession();
  std::string portPart() const;
  bool isMirror(const std::string& domain) const;

  EndpointConfig cfg;
  std::string current;
  PrefStore* store = nullptr;
  SoupSession* session = nullptr;
  std::string trustError;  // set when the configured CA file could not be read
  std::shared_ptr<bool> aliveFlag = std::make_shared<bool>(true);
};

}  // namespace quorvel
