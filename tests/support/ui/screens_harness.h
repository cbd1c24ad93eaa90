#pragma once
// Set-up shared by the page tests: GTK under Xvfb, a private preference
// store, the real ApiClient against the local backend on loopback (or a
// loopback port where nobody listens), an AppState over the scripted engine,
// and a URL opener that records what would have opened in the browser.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/endpoints.h"
#include "platform/host_plugins.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/devserver_process.h"
#include "support/loop_test.h"
#include "support/scripted_engine.h"
#include "support/ui_harness.h"

namespace quorvel::test {

inline const std::vector<std::string> kScreenMirrors{"m1.localhost", "m2.localhost", "m3.localhost"};

// Records every page the application asks the desktop to open.
class RecordingUrlOpener : public UrlOpener {
 public:
  explicit RecordingUrlOpener(std::vector<std::string>* sink) : opened(sink) {}
  bool open(const std::string& url) override {
    opened->push_back(url);
    return true;
  }

 private:
  std::vector<std::string>* opened;
};

// A loopback port nobody listens on (bound, read, released).
int unusedLoopbackPort();

class ScreensTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    hostPlugins().urlOpener = std::make_unique<RecordingUrlOpener>(&opened);
  }
  void TearDown() override {
    state.reset();
    api.reset();
    hostPlugins().urlOpener.reset();
    UiTest::TearDown();
  }

  // The API on the local backend (started on first use, with `args`).
  DevServer& backend(std::vector<std::string> args = {}) {
    if (!server) {
      server = std::make_unique<DevServer>(std::move(args));
      useApi(EndpointConfig{kScreenMirrors, server->port(), server->caFile()});
    }
    return *server;
  }
  // The API on a loopback port where nothing answers.
  void offline() { useApi(EndpointConfig{kScreenMirrors, unusedLoopbackPort(), ""}); }
  // Where the client's requests go, for the client made next and the one
  // already made.
  void useApi(EndpointConfig config) {
    apiConfig = std::move(config);
    if (api) {
      api->endpoints().configure(apiConfig);
      api->endpoints().init(*prefs);
    }
  }

  // Builds the client and the state (call after choosing the backend).
  AppState& makeState() {
    api = std::make_unique<ApiClient>(*prefs, apiConfig);
    auto e = std::make_unique<ScriptedEngine>();
    engine = e.get();
    state = std::make_unique<AppState>(*api, *prefs, std::move(e));
    settle();
    return *state;
  }

  // Signs `email` in through the client (code from the backend's log) and
  // loads the account.
  void signIn(const std::string& email = "user@quorvel.test") {
    runTask(api->requestCode(email));
    std::string code = backend().lastCode(email);
    runTask(api->verifyCode(email, code));
    runTask(state->refreshAccount());
    ASSERT_TRUE(state->account.has_value());
  }

  TempDir dir;
  std::unique_ptr<PrefStore> prefs = std::make_unique<PrefStore>(dir.file("prefs.json"));
  std::unique_ptr<DevServer> server;
  // Nothing answers until a backend is chosen.
  EndpointConfig apiConfig{kScreenMirrors, unusedLoopbackPort(), ""};
  std::unique_ptr<ApiClient> api;
  ScriptedEngine* engine = nullptr;
  std::unique_ptr<AppState> state;
  std::vector<std::string> opened;
};

}  // namespace quorvel::test
