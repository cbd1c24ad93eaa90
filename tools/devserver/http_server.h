#pragma once
// The HTTPS front of the local backend: a SoupServer on 127.0.0.1 that
// caps request bodies, records requests, plays the fault switches, chooses
// the API or the site by the Host header, checks sign-in and staff rights,
// and turns every failure into a JSON {"detail": ...} answer.
#include <memory>
#include <string>

#include "fault_switches.h"
#include "router.h"

typedef struct _SoupServer SoupServer;

namespace quorvel::devserver {

class Store;

struct ServerParts {
  Store* store = nullptr;
  Router* routes = nullptr;     // the service's own endpoints
  Router* devRoutes = nullptr;  // /__dev/ control endpoints
  FaultSwitches* faults = nullptr;
  RequestLog* log = nullptr;
};

// Largest request body of an endpoint (pictures travel inside ticket bodies).
size_t bodyLimitFor(const std::string& method, const std::string& path);

class HttpServer {
 public:
  HttpServer(ServerParts parts, const std::string& certFile, const std::string& keyFile);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:`port` (0 picks a free port); yields the port.
  int listen(int port);
  int port() const { return boundPort; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
  int boundPort = 0;
};

}  // namespace quorvel::devserver
