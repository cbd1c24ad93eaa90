#pragma once
// What the page scenes share: the local backend (quorvel-devserver, started
// once per run on a loopback port), a private client and state with the page
// stack and router, and a page shown in the window frame.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "api/client.h"
#include "api/endpoints.h"
#include "shell/status_look.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "runtime/process.h"
#include "scenes.h"
#include "shell/host_services.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel::screenshots {

// Runs the main loop until `done()` or `ms` milliseconds pass.
inline bool waitFor(const std::function<bool()>& done, unsigned ms = 20000) {
  gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The local backend for every scene of one run, ended with the program.
class Backend {
 public:
  static Backend& get() {
    static Backend b;
    return b;
  }
  bool ready() const { return port > 0; }
  // The client's mirror domains, all on the backend's loopback port.
  EndpointConfig endpoints() const { return EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, port, caFile}; }
  // The last sign-in code the backend printed for `email`.
  std::string codeFor(const std::string& email) const {
    auto it = codes.find(email);
    return it == codes.end() ? std::string() : it->second;
  }
  ~Backend() {
    if (child && child->running()) child->terminate();
  }

 private:
  Backend() {
    std::string program = devserverPath();
    try {
      child = ChildProcess::start(
          ProcessSpec{{program, "--port", "0", "--app-build", "9", "--app-version", "1.1.0"}},
          [this](const std::string& line) { onLine(line); }, [](int) {});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "page scenes: cannot start %s: %s\n", program.c_str(), e.what());
      return;
    }
    if (!waitFor([&] { return port > 0; }, 30000)) {
      std::fprintf(stderr, "page scenes: the local backend did not get ready\n");
      return;
    }
  }

  static std::string devserverPath() {
    if (const char* p = g_getenv("QUORVEL_DEVSERVER")) return p;
    // The backend is built beside this tool: <build>/tools/devserver/.
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    char* dirName = exe ? g_path_get_dirname(exe) : g_strdup(".");
    std::string dir = dirName;
    g_free(dirName);
    g_free(exe);
    for (const char* rel : {"/tools/devserver/quorvel-devserver", "/../devserver/quorvel-devserver"}) {
      std::string path = dir + rel;
      if (g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE)) return path;
    }
    return "quorvel-devserver";
  }

  void onLine(const std::string& line) {
    // "ready https://api.m1.localhost:PORT /path/to/ca.pem"
    if (line.rfind("ready ", 0) == 0) {
      auto colon = line.rfind(':', line.find(' ', 6));
      auto space = line.find(' ', 6);
      if (colon != std::string::npos && space != std::string::npos) {
        caFile = line.substr(space + 1);
        port = std::atoi(line.substr(colon + 1, space - colon - 1).c_str());
      }
      return;
    }
    // "code for user@quorvel.test: 123456"
    const std::string prefix = "code for ";
    auto at = line.find(prefix);
    if (at != std::string::npos) {
      auto sep = line.find(": ", at);
      if (sep != std::string::npos) codes[line.substr(at + prefix.size(), sep - at - prefix.size())] = line.substr(sep + 2);
    }
  }

  std::shared_ptr<ChildProcess> child;
  int port = 0;
  std::string caFile;
  std::map<std::string, std::string> codes;
};

// An engine that never starts a tunnel: the pictures set the status.
class StillEngine : public VpnEngine {
 public:
  Task<void> connect(std::string, bool, std::vector<std::string>) override { co_return; }
  Task<void> disconnect() override { co_return; }
  Task<void> cleanupAtLaunch() override { co_return; }
};

// A private settings folder, client and state. They are never freed: work
// started on the state may still be running when the picture is taken, and
// the program ends right after the pictures.
struct World {
  PrefStore* prefs;
  ApiClient* api;
  AppState* state;
  HostServices* host;
  PageStack* pages;
  Router* router;

  World() {
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    char* dir = g_dir_make_tmp("quorvel-scene-XXXXXX", nullptr);
    prefs = new PrefStore(std::string(dir ? dir : "/tmp") + "/prefs.json");
    g_free(dir);
    // The tour is not part of these pictures, and every scene is the same
    // device, so the account's device count stays as seeded.
    prefs->setBool("tour_done_v2", true);
    prefs->setString("device_id", "5c7e0a9f3b2d4e6f8a1b0c2d3e4f5a6b");
    api = new ApiClient(*prefs, Backend::get().endpoints());
    state = new AppState(*api, *prefs, std::make_unique<StillEngine>());
    host = new HostServices();
    pages = new PageStack();
    router = new Router(*state, *pages, *host);
  }
  PageContext& context() { return router->context(); }

  // Signs in through the client with the code the backend printed.
  bool signIn(const std::string& email) {
    bool done = false, ok = false;
    auto flow = [](World* w, std::string email, bool* ok, bool* done) -> Task<void> {
      try {
        co_await w->api->requestCode(email);
        co_await sleep(200);  // the code line comes on the backend's log
        std::string code = Backend::get().codeFor(email);
        co_await w->api->verifyCode(email, code);
        co_await w->state->refreshAccount();
        *ok = w->state->account.has_value();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "page scenes: sign-in of %s failed: %s\n", email.c_str(), userText(e).c_str());
      }
      *done = true;
    };
    spawn(flow(this, email, &ok, &done), "scene sign-in");
    waitFor([&] { return done; });
    // Servers, notices and the update arrive in the background.
    waitFor([&] { return !state->servers.empty() && state->update() && state->announcement(); }, 10000);
    return ok;
  }
};

// A page in the window frame, as the application shows it.
class PageScene : public SceneView {
 public:
  PageScene(World w, Gtk::Widget* page, VpnStatus status = VpnStatus::disconnected) : world(w), frame(control) {
    world.pages->setBottom(std::unique_ptr<Gtk::Widget>(page));
    frame.setChild(*world.pages);
    frame.setStatus(statusChipLook(status));
  }
  Gtk::Widget& root() override { return frame; }
  void shown() override {
    if (after) after();
  }
  std::function<void()> after;

 private:
  World world;
  StillWindowControl control;
  DesktopFrame frame;
};

}  // namespace quorvel::screenshots
