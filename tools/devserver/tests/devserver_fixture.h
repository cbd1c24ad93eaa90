#pragma once
// One local backend shared by the tests of a suite (start-up makes
// certificates, so it is not repeated per test), plus small request helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/devserver_process.h"

namespace quorvel::devserver::test {

using quorvel::test::DevServer;
using Json = nlohmann::json;

class SharedServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<DevServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void TearDown() override { server->resetFaults(); }

  static DevServer& srv() { return *server; }

  static DevServer::Response get(const std::string& path, const std::string& token = "") {
    return server->api("GET", path, token);
  }
  static DevServer::Response post(const std::string& path, const Json& body, const std::string& token = "") {
    return server->api("POST", path, token, &body);
  }
  static DevServer::Response del(const std::string& path, const std::string& token = "") {
    return server->api("DELETE", path, token);
  }
  static std::string detailOf(const DevServer::Response& r) { return r.json().at("detail").get<std::string>(); }

  static inline std::unique_ptr<DevServer> server;
};

}  // namespace quorvel::devserver::test
