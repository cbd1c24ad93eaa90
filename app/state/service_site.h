#pragma once
// What pages show of where the service lives: its web site on the domain in
// use, that domain, and the primary mirror. A read-only view of the API
// client's endpoints, so that pages never reach the HTTP layer for it.
#include <string>

namespace quorvel {

class Endpoints;

class ServiceSite {
 public:
  explicit ServiceSite(const Endpoints& endpoints) : endpoints(endpoints) {}

  // "https://<domain in use>" (with the port where it is not 443).
  std::string site() const;
  // The domain in use (it follows the failover).
  std::string domain() const;
  // The first of the service's mirror domains; empty where none is known.
  std::string primaryMirror() const;

 private:
  const Endpoints& endpoints;
};

}  // namespace quorvel
