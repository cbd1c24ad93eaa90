#pragma once
// A real ApiClient against the local backend over HTTPS on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/endpoints.h"
#include "runtime/pref_store.h"
#include "support/devserver_process.h"
#include "support/loop_test.h"

namespace quorvel::test {

inline const std::vector<std::string> kTestMirrors{"m1.localhost", "m2.localhost", "m3.localhost"};

class ApiFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The token lives in the preference file here, never in a desktop keyring.
    setenv("QUORVEL_NO_KEYRING", "1", 1);
    server = new DevServer();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    server->resetFaults();
    server->clearRequests();
    config = EndpointConfig{kTestMirrors, server->port(), server->caFile()};
    prefs = std::make_unique<PrefStore>(dir.file("prefs.json"));
    api = std::make_unique<ApiClient>(*prefs, config);
  }
  void TearDown() override { api.reset(); }

  // A fresh client that talks to the test mirrors on `port` of loopback.
  void pointAt(int port, const std::string& caFile) {
    config = EndpointConfig{kTestMirrors, port, caFile};
    reopenClient();
  }

  // Runs a task on the loop and returns its value (failures are rethrown).
  template <class T>
  T await(Task<T> task, unsigned watchdogMs = 60000) {
    std::optional<T> out;
    runTask(
        [](Task<T> t, std::optional<T>* out) -> Task<void> { out->emplace(co_await std::move(t)); }(std::move(task),
                                                                                                    &out),
        watchdogMs);
    if (!out) throw std::runtime_error("the task did not finish");
    return std::move(*out);
  }
  void await(Task<void> task, unsigned watchdogMs = 60000) { runTask(std::move(task), watchdogMs); }

  // The failure a task ends with (null when it succeeds).
  template <class T>
  std::exception_ptr failureOf(Task<T> task, unsigned watchdogMs = 60000) {
    std::exception_ptr error;
    runTask(
        [](Task<T> t, std::exception_ptr* error) -> Task<void> {
          try {
            co_await std::move(t);
          } catch (...) {
            *error = std::current_exception();
          }
        }(std::move(task), &error),
        watchdogMs);
    return error;
  }

  void signIn(const std::string& email) { prefs->setString("auth_token", server->tokenFor(email)); }
  // A fresh client over the same store (the token is cached per client).
  void reopenClient() { api = std::make_unique<ApiClient>(*prefs, config); }
  Endpoints& endpoints() { return api->endpoints(); }

  // Requests the backend saw on `domain` for `path`.
  std::vector<nlohmann::json> seen(const std::string& domain, const std::string& path) {
    std::vector<nlohmann::json> out;
    nlohmann::json all = server->requests(domain);
    for (const auto& r : all["requests"])
      if (r.value("path", "") == path) out.push_back(r);
    return out;
  }

  static inline DevServer* server = nullptr;
  TempDir dir;
  EndpointConfig config;
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<ApiClient> api;
};

}  // namespace quorvel::test
