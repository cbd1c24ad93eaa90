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
#include "features/tour/tour_step.h"
#include "shell/host_services.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/devserver_process.h"
#include "support/loop_test.h"
#include "support/scripted_engine.h"
#include "support/ui_harness.h"

namespace quorvel::test {

inline const std::vector<std::string> kScreenMirrors{"m1.localhost", "m2.localhost", "m3.localhost"};

// A router that builds nothing: it records what pages ask it to open, and
// shows the tour through `tour` when a test gives one.
class RecordingRouter : public Router {
 public:
  using Router::Router;
  std::vector<std::string> asked;
  std::function<Task<void>(std::vector<TourStep>)> tour;

  void openSettings() override { asked.push_back("settings"); }
  void openServerPicker() override { asked.push_back("server picker"); }
  void openApps() override { asked.push_back("apps"); }
  void openReferral() override { asked.push_back("referral"); }
  void openSupport() override { asked.push_back("support"); }
  void openNewTicket() override { asked.push_back("new ticket"); }
  void openTicket(long long id, const std::string& title) override {
    asked.push_back("ticket " + std::to_string(id) + " " + title);
  }
  void openCorp() override { asked.push_back("corp"); }
  void openAdmin() override { asked.push_back("admin"); }
  Task<bool> showTour(std::vector<TourStep> steps) override {
    if (!tour) co_return false;
    co_await tour(std::move(steps));
    co_return true;
  }
};

// A loopback port nobody listens on (bound, read, released).
int unusedLoopbackPort();

class ScreensTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    host.setUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    host.setTapPlayer([] {});
  }
  void TearDown() override {
    pageStack.reset();
    pageRouter.reset();
    state.reset();
    api.reset();
    UiTest::TearDown();
  }

  // The page stack and a router for the state (after makeState): the real
  // router builds the pages, the recording one only notes what was asked.
  PageContext& context(bool recording = true) {
    if (!pageRouter) {
      pageStack = std::make_unique<PageStack>();
      if (recording) {
        auto r = std::make_unique<RecordingRouter>(*state, *pageStack, host);
        recorder = r.get();
        pageRouter = std::move(r);
      } else {
        pageRouter = std::make_unique<Router>(*state, *pageStack, host);
      }
    }
    return pageRouter->context();
  }
  PageStack& pages() {
    context();
    return *pageStack;
  }
  RecordingRouter& router() {
    context();
    return *recorder;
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
  HostServices host;
  std::unique_ptr<PageStack> pageStack;
  std::unique_ptr<Router> pageRouter;
  RecordingRouter* recorder = nullptr;
};

}  // namespace quorvel::test
