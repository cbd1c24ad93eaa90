// Scenes of the sign-in and home pages. The pages run on a real AppState
// against the local backend (quorvel-devserver, started here on a loopback
// port), so everything they show came the way it comes in the application;
// only the connection status is set directly, since no tunnel runs here.
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "api/client.h"
#include "api/endpoints.h"
#include "kit/window/title_bar.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "runtime/process.h"
#include "scene_world.h"
#include "scenes.h"
#include "features/home/home_screen.h"
#include "features/auth/login_screen.h"
#include "shell/host_services.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel::screenshots {
namespace {

std::unique_ptr<SceneView> loginScene(std::function<void(LoginScreen&)> drive) {
  Backend::get();
  World w;
  auto* page = new LoginScreen(*w.state);
  auto scene = std::make_unique<PageScene>(w, page);
  if (drive) scene->after = [page, drive] { drive(*page); };
  return scene;
}

// Fills the e-mail field and presses the main button, then waits.
void submitEmail(LoginScreen& page, const std::string& email) {
  page.emailField().set_text(email);
  page.submitButton().clicked();
  waitFor([&] { return !page.busy(); });
}

enum class Notices { none, update, announcement, both };

std::unique_ptr<SceneView> homeScene(const std::string& email, Notices notices,
                                     std::function<void(AppState&)> setUp = {}) {
  Backend::get();
  World w;
  w.signIn(email);
  AppState& st = *w.state;
  if (notices == Notices::none || notices == Notices::announcement) st.dismissUpdate();
  if (notices == Notices::none || notices == Notices::update) st.dismissAnnouncement();
  if (!st.servers.empty()) st.pings[st.servers.front().url] = 46;
  if (setUp) setUp(st);
  auto* page = new HomeScreen(w.context());
  return std::make_unique<PageScene>(w, page, st.status);
}

void connected(AppState& st) {
  st.status = VpnStatus::connected;
  if (!st.servers.empty()) st.connectedServer = st.servers.front();
  st.notify();
}

SceneRegistration regLoginEmail({"login-email", 480, 820, [] { return loginScene({}); }});
SceneRegistration regLoginCode({"login-code", 480, 820, [] {
                                  return loginScene([](LoginScreen& p) { submitEmail(p, "user@quorvel.test"); });
                                }});
SceneRegistration regLoginError({"login-error", 480, 820, [] {
                                   return loginScene([](LoginScreen& p) { submitEmail(p, "user@quorvel"); });
                                 }});
SceneRegistration regLoginCodeError({"login-code-error", 480, 820, [] {
                                       return loginScene([](LoginScreen& p) {
                                         submitEmail(p, "user@quorvel.test");
                                         p.codeField().set_text("000000");
                                         p.submitButton().clicked();
                                         waitFor([&] { return !p.busy(); });
                                       });
                                     }});

// The smallest window the application allows.
SceneRegistration regLoginSmall({"login-code-smallest-window", 420, 640, [] {
                                   return loginScene([](LoginScreen& p) { submitEmail(p, "user@quorvel.test"); });
                                 }});
SceneRegistration regHomeSmall({"home-connected-smallest-window", 420, 640, [] {
                                  return homeScene("user@quorvel.test", Notices::none, connected);
                                }});

SceneRegistration regHomeIdle({"home-disconnected", 480, 1040, [] {
                                 return homeScene("user@quorvel.test", Notices::none);
                               }});
SceneRegistration regHomeConnecting({"home-connecting", 480, 1040, [] {
                                       return homeScene("user@quorvel.test", Notices::none, [](AppState& st) {
                                         st.status = VpnStatus::connecting;
                                         if (!st.servers.empty())
                                           st.stage = "Поднимаем туннель: " + st.servers.front().displayName();
                                       });
                                     }});
SceneRegistration regHomeConnected({"home-connected", 480, 1040, [] {
                                      return homeScene("user@quorvel.test", Notices::none, connected);
                                    }});
SceneRegistration regHomeError({"home-error-notice", 480, 1140, [] {
                                  return homeScene("user@quorvel.test", Notices::none, [](AppState& st) {
                                    st.lastError = "Нет связи с сервером";
                                  });
                                }});
SceneRegistration regHomeUpdate({"home-update", 480, 1240, [] {
                                   return homeScene("user@quorvel.test", Notices::update);
                                 }});
SceneRegistration regHomeAnnouncement({"home-announcement", 480, 1240, [] {
                                         return homeScene("user@quorvel.test", Notices::announcement);
                                       }});
SceneRegistration regHomeInactive({"home-subscription-inactive", 480, 1040, [] {
                                     return homeScene("expired@quorvel.test", Notices::none);
                                   }});
SceneRegistration regHomeWide({"home-wide-connected", 1280, 720, [] {
                                 return homeScene("user@quorvel.test", Notices::both, connected);
                               }});

}  // namespace
}  // namespace quorvel::screenshots
