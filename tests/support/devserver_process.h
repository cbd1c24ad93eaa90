#pragma once
// The local backend as a child process for tests: started on a free loopback
// port with a private state folder, driven through its /__dev/ control
// endpoints. Independent of the client code under test: it speaks HTTPS with
// GIO directly, synchronously.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

class DevServer {
 public:
  // Starts the program from QUORVEL_BUILD_DIR on a free port with a temporary
  // state folder and waits for its ready line.
  DevServer();
  // Same, with extra command-line arguments (e.g. {"--extra-link", LINK}).
  explicit DevServer(std::vector<std::string> extraArgs);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  int port() const;
  std::string caFile() const;
  // "https://api.m1.localhost:PORT"
  std::string baseUrl() const;
  const std::string& stateDir() const;

  void setFault(const std::string& domain, const std::string& fault);
  void resetFaults();
  // The last sign-in code sent to `email`; empty when none was sent.
  std::string lastCode(const std::string& email);
  // Pins the console's statistics and main-server figures:
  // {"stats": document or null, "system": document or null}.
  void adminFigures(const nlohmann::json& body);
  // A staff answer posted into a ticket (`body` as the control route takes it).
  void supportReply(const nlohmann::json& body);
  // Signs `email` in without the mail step and yields the bearer token.
  std::string tokenFor(const std::string& email);
  // Requests seen on a mirror domain ({"requests": [...]}). The document is
  // kept until the next call, so a loop over requests(d)["requests"] does not
  // walk a destroyed temporary.
  const nlohmann::json& requests(const std::string& domain);
  void clearRequests();

  struct Response {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::string header(const std::string& lowerName) const;
    nlohmann::json json() const;  // raises when the body is not JSON
  };
  // One HTTPS request to `host` (e.g. "api.m2.localhost" or "m1.localhost") on
  // the server's port, the certificate checked against the server's CA.
  // Raises std::runtime_error on a transport failure (reset, time-out).
  Response request(const std::string& method, const std::string& host, const std::string& pathAndQuery,
                   const std::string& body = "",
                   const std::vector<std::pair<std::string, std::string>>& headers = {}, unsigned timeoutSec = 10);
  // API request on api.m1.localhost with an optional bearer token and JSON body.
  Response api(const std::string& method, const std::string& pathAndQuery, const std::string& token = "",
               const nlohmann::json* body = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace quorvel::test
