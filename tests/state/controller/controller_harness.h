#pragma once
// Shared set-up of the controller's tests: a private preference store, the
// real ApiClient pointed at loopback (a local backend, or a port where nobody
// listens), and an AppState over a scripted or a real engine.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/endpoints.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "support/scripted_engine.h"

namespace quorvel {

// The private parts the tests look at.
struct AppStateTestAccess {
  static std::vector<VpnServer> candidates(const AppState& s) { return s.candidates(); }
  static std::vector<VpnServer> rank(const AppState& s, const std::vector<VpnServer>& list) { return s.rank(list); }
  static AppState::Timings& timings(AppState& s) { return s.timings; }
  static int attempt(const AppState& s) { return s.attempt; }
  static int busy(const AppState& s) { return s.busy; }
  static bool expectDown(const AppState& s) { return s.expectDown; }
  static Task<std::optional<int>> measure(AppState& s, VpnServer server) { return s.measure(std::move(server)); }
  static Task<void> checkUpdate(AppState& s) { return s.checkUpdate(); }
  static Task<void> loadAnnouncement(AppState& s) { return s.loadAnnouncement(); }
  static Task<void> loadCorpWards(AppState& s) { return s.loadCorpWards(); }
  // What the machine would tell: sleep and wake, the network.
  static void hearSleep(AppState& s, bool sleeping) { s.hearSleep(sleeping); }
  static void hearNetwork(AppState& s, bool available) { s.hearNetwork(available); }
};

namespace test {

inline const std::vector<std::string> kTestMirrors{"m1.localhost", "m2.localhost", "m3.localhost"};

// A share link of a server on loopback.
inline std::string realityLink(const std::string& label, int port = 9, const std::string& host = "127.0.0.1",
                               const std::string& sni = "www.example.localhost") {
  return "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@" + host + ":" + std::to_string(port) +
         "?security=reality&sni=" + sni + "&pbk=eFgW1wzDn1zjuv6g_D93XjCXXoCWchuoEOQmCHPcN4Y&type=tcp#" + label;
}
inline std::string xhttpLink(const std::string& label, int port = 9, const std::string& host = "127.0.0.1") {
  return "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@" + host + ":" + std::to_string(port) +
         "?security=reality&sni=www.example.localhost&type=xhttp&path=%2Fx#" + label;
}
inline std::string hysteriaLink(const std::string& label, int port = 9, const std::string& host = "127.0.0.1") {
  return "hysteria2://secret@" + host + ":" + std::to_string(port) + "?sni=" + host + "#" + label;
}

// A preference store in a private folder, the API on loopback.
class ControllerTestBase : public ::testing::Test {
 public:
  ControllerTestBase() {
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    pointApiAt(freePort(), "");
  }

  // Every request goes to the test mirrors on `port` of loopback; clients
  // made later (newClient) too.
  void pointApiAt(int port, const std::string& caFile) {
    apiConfig = EndpointConfig{kTestMirrors, port, caFile};
    api->endpoints().configure(apiConfig);
    api->endpoints().init(*prefs);
  }
  // A fresh client (it reads the stored token anew).
  void newClient() { api = std::make_unique<ApiClient>(*prefs, apiConfig); }
  // A signed-in user whose cached account is active (or not), offline.
  void cacheAccount(const std::string& status = "active") {
    prefs->setString("auth_token", "test-token");
    prefs->setString("me_cache", R"({"status":")" + status +
                                     R"(","subscription_url":"https://m1.localhost/sub/test","email":"a@b.localhost"})");
  }
  void cacheServers(const std::vector<std::string>& links) { prefs->setStringList("servers_cache", links); }

  TempDir dir;
  EndpointConfig apiConfig{kTestMirrors, freePort(), ""};
  std::unique_ptr<PrefStore> prefs = std::make_unique<PrefStore>(dir.file("prefs.json"));
  std::unique_ptr<ApiClient> api = std::make_unique<ApiClient>(*prefs, apiConfig);
};

// Runs `task` to its end on the main loop (a watchdog fails a hung test).
inline void run(Task<void> task, unsigned watchdogMs = 20000) { runTask(std::move(task), watchdogMs); }

// Lines "VPN: ..." in captured standard output, without the prefix.
inline std::vector<std::string> vpnLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (line.rfind("VPN: ", 0) == 0) lines.push_back(line.substr(5));
    start = end + 1;
  }
  return lines;
}

}  // namespace test
}  // namespace quorvel
