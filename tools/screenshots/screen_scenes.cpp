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
#include "runtime/errors.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "runtime/process.h"
#include "scene_world.h"
#include "scenes.h"
#include "features/apps/apps_screen.h"
#include "features/home/home_screen.h"
#include "features/servers/server_sheet.h"
#include "features/settings/settings_screen.h"
#include "features/auth/login_screen.h"
#include "features/referral/referral_sheet.h"
#include "kit/overlay/tour_view.h"
#include "shell/host_services.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel::screenshots {
namespace {

// Builds a login scene on a fresh World. The optional `drive` runs only from the scene's after
// hook, so typing and pressing act on a page that is already shown and laid out. Backend::get() is
// called before the World is made, so whatever it sets up exists when the World starts using it.
std::unique_ptr<SceneView> loginScene(std::function<void(LoginScreen&)> drive) {
  Backend::get();
  World w;
  // The after lambda below keeps this raw pointer, so it relies on the PageScene keeping the page
  // alive until the picture is taken.
  auto* page = new LoginScreen(*w.state, w.pages->writes());
  auto scene = std::make_unique<PageScene>(w, page);
  // With no `drive` the hook stays empty, which is how login-email shows the untouched form.
  if (drive) scene->after = [page, drive] { drive(*page); };
  return scene;
}

// Fills the e-mail field and presses the main button, then waits.
void submitEmail(LoginScreen& page, const std::string& email) {
  page.emailField().set_text(email);
  page.submitButton().clicked();
  // Returns once the page is no longer busy, so the backend's answer to the address (a code step
  // or an error) is on screen before anything else happens.
  waitFor([&] { return !page.busy(); });
}

// Which banners stay on the home page. homeScene dismisses every notice the value does not name:
// `update` keeps only the update banner, `announcement` keeps only the announcement, `both`
// dismisses nothing.
enum class Notices { none, update, announcement, both };

std::unique_ptr<SceneView> homeScene(const std::string& email, Notices notices,
                                     std::function<void(AppState&)> setUp = {}) {
  Backend::get();
  World w;
  w.signIn(email);
  AppState& st = *w.state;
  // Trace for `update`: this condition is false, so the update stays. The next line is true, so
  // the announcement is dismissed.
  if (notices == Notices::none || notices == Notices::announcement) st.dismissUpdate();
  if (notices == Notices::none || notices == Notices::update) st.dismissAnnouncement();
  // Only the first server gets a ping (46), so exactly one row shows a measured value. With no
  // servers the step is skipped.
  if (!st.servers.empty()) st.pings[st.servers.front().url] = 46;
  // `setUp` runs after the notices and ping are set and before HomeScreen is built, so the page is
  // constructed from the adjusted state.
  if (setUp) setUp(st);
  auto* page = new HomeScreen(w.context());
  return std::make_unique<PageScene>(w, page, st.status);
}

// Puts the state into the connected picture: status, the first server as the connected one when a
// server exists, then notify() so listeners redraw. With an empty list only the status changes.
void connected(AppState& st) {
  st.status = VpnStatus::connected;
  if (!st.servers.empty()) st.connectedServer = st.servers.front();
  st.notify();
}

// login-code and login-error differ only in the address submitted. login-code-error goes on past
// the code step.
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
                                         // A second submit from the code field, again waited out
                                         // until not busy, so the answer to this code is what the
                                         // picture shows.
                                         p.codeField().set_text("000000");
                                         p.submitButton().clicked();
                                         waitFor([&] { return !p.busy(); });
                                       });
                                     }});

// The smallest window the application allows.
SceneRegistration regLoginSmall({"login-code-smallest-window", 420, 640, [] {
                                   // The same code step as login-code at 420×640, to show the
                                   // layout at that size.
                                   return loginScene([](LoginScreen& p) { submitEmail(p, "user@quorvel.test"); });
                                 }});
SceneRegistration regHomeSmall({"home-connected-smallest-window", 420, 640, [] {
                                  return homeScene("user@quorvel.test", Notices::none, connected);
                                }});

// The home scene heights follow what each one shows: 1040 with no banner, 1140 with the error
// notice, 1240 with an update or announcement.
SceneRegistration regHomeIdle({"home-disconnected", 480, 1040, [] {
                                 return homeScene("user@quorvel.test", Notices::none);
                               }});
SceneRegistration regHomeConnecting({"home-connecting", 480, 1040, [] {
                                       return homeScene("user@quorvel.test", Notices::none, [](AppState& st) {
                                         // The stage text is built from the first server's display
                                         // name, so with no servers only the status is changed.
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
                                    // The error is written straight into the state; no failing
                                    // request is involved.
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
                                     // Differs from home-disconnected only in the account, so the
                                     // backend's data for that address decides what the page
                                     // shows.
                                     return homeScene("expired@quorvel.test", Notices::none);
                                   }});
SceneRegistration regHomeWide({"home-wide-connected", 1280, 720, [] {
                                 return homeScene("user@quorvel.test", Notices::both, connected);
                               }});
// An ended subscription in the host's first window size: its state and the
// way to pay are above the fold, also after a tap on the ring.
SceneRegistration regHomeEnded({"home-subscription-ended-1280x720", 1280, 720, [] {
                                  return homeScene("expired@quorvel.test", Notices::none);
                                }});
SceneRegistration regHomeEndedTapped({"home-subscription-ended-ring-tapped", 1280, 720, [] {
                                        return homeScene("expired@quorvel.test", Notices::none, [](AppState& st) {
                                          // The text comes from the failure rule for
                                          // subscriptionInactive, so the picture follows any
                                          // change to that sentence.
                                          st.lastError = ruleOf(FailureKind::subscriptionInactive).sentence;
                                        });
                                      }});
// A maximised window on a full HD screen: the column keeps its width.
SceneRegistration regHomeMaximised({"home-maximised", 1920, 1080, [] {
                                      return homeScene("user@quorvel.test", Notices::none, connected);
                                    }});

// ---- Server picker, settings, direct-apps picker ----

// Lets pending layout and idle work run.
void settle() { waitFor([] { return false; }, 150); }

// The home page with the picker opened over it, after `setUp` and `drive`.
std::unique_ptr<SceneView> pickerScene(const std::string& email, std::function<void(AppState&)> setUp,
                                       std::function<void(ServerSheet&)> drive = {}) {
  Backend::get();
  World w;
  w.signIn(email);
  AppState& st = *w.state;
  st.dismissUpdate();
  st.dismissAnnouncement();
  // Every server gets a ping. `ms` is raised before each assignment, so the pings run 83, 120,
  // 157, … in list order.
  int ms = 46;
  for (const auto& s : st.servers) st.pings[s.url] = (ms += 37);
  if (setUp) setUp(st);
  auto scene = std::make_unique<PageScene>(w, new HomeScreen(w.context()), st.status);
  // The World is copied into a mutable lambda, so the router and page stack stay reachable after
  // this function has returned.
  scene->after = [w, drive]() mutable {
    // Opening the picker goes through the router, the same path the home page uses. The settle
    // after it gives the sheet time to appear.
    w.router->openServerPicker();
    settle();
    // `drive` runs only when the top layer really is a ServerSheet. Otherwise the picture shows
    // whatever is on top.
    if (auto* sheet = dynamic_cast<ServerSheet*>(w.pages->topLayer()); sheet && drive) drive(*sheet);
    // A second settle lets the changes made by `drive` be laid out before the picture.
    settle();
  };
  return scene;
}

std::unique_ptr<SceneView> settingsScene(const std::string& email, std::function<void(World&)> setUp) {
  Backend::get();
  World w;
  w.signIn(email);
  // A fixed version makes the settings page show the same version text in every run.
  w.host->setAppVersion(HostServices::AppVersion{"1.1.0", 9});
  if (setUp) setUp(w);
  auto scene = std::make_unique<PageScene>(w, new HomeScreen(w.context()), w.state->status);
  scene->after = [w]() mutable {
    // Settings is pushed only after the window is shown, so the home page lies under it as it does
    // in the application.
    w.pages->push(std::make_unique<SettingsScreen>(w.context()));
    settle();
  };
  return scene;
}

SceneRegistration regPicker({"picker", 480, 1040, [] { return pickerScene("user@quorvel.test", {}); }});
SceneRegistration regPickerChosen({"picker-fixed-server", 480, 1040, [] {
                                     return pickerScene("user@quorvel.test", [](AppState& st) {
                                       auto main = st.mainServers();
                                       // Selects the second main server, so the picture shows a
                                       // choice other than the first entry. The task is spawned
                                       // and not awaited: the picker shows whatever it has done by
                                       // the settle calls.
                                       if (main.size() > 1) spawn(st.selectServer(main[1].url), "scene choice");
                                     });
                                   }});
SceneRegistration regPickerWhitelist({"picker-whitelist", 480, 1040, [] {
                                        return pickerScene("user@quorvel.test", [](AppState& st) {
                                          // The preference alone does not reach the pages, so
                                          // notify() follows it.
                                          st.prefs.setBool("whitelist_mode", true);
                                          st.notify();
                                        });
                                      }});
SceneRegistration regPickerBusy({"picker-refresh-busy", 480, 1040, [] {
                                   return pickerScene("user@quorvel.test", {}, [](ServerSheet& s) {
                                     // The refresh button's states are set directly, without any
                                     // refresh request being made.
                                     s.refreshButton().setState(RefreshSubButton::State::busy);
                                   });
                                 }});
SceneRegistration regPickerDone({"picker-refresh-succeeded", 480, 1040, [] {
                                   return pickerScene("user@quorvel.test", {}, [](ServerSheet& s) {
                                     s.refreshButton().setState(RefreshSubButton::State::succeeded);
                                   });
                                 }});
SceneRegistration regPickerFailed({"picker-refresh-failed", 480, 1040, [] {
                                     return pickerScene("user@quorvel.test", {}, [](ServerSheet& s) {
                                       s.refreshButton().setState(RefreshSubButton::State::failed);
                                     });
                                   }});

SceneRegistration regSettingsPlain({"settings-plain", 480, 1490, [] {
                                      return settingsScene("user@quorvel.test", {});
                                    }});
SceneRegistration regSettingsMaximised({"settings-maximised", 1920, 1080, [] {
                                          return settingsScene("user@quorvel.test", {});
                                        }});
SceneRegistration regSettingsOwnerStaff({"settings-corporate-owner-staff", 480, 1590, [] {
                                           return settingsScene("corp@quorvel.test", [](World& w) {
                                             // Waits up to 10 s for the state to report a
                                             // corporate admin, then adds the admin flag, unread
                                             // count and preference on top and notifies once.
                                             waitFor([&] { return w.state->isCorpAdmin(); }, 10000);
                                             w.state->account->isAdmin = true;
                                             w.state->supportUnread = 2;
                                             w.prefs->setBool("connect_at_start", true);
                                             w.state->notify();
                                           });
                                         }});
SceneRegistration regSettingsCustom({"settings-route-custom", 480, 1490, [] {
                                       return settingsScene("user@quorvel.test", [](World& w) {
                                         w.prefs->setString("route_mode", "custom");
                                         // Custom routing with a direct-app list, so the route
                                         // section shows its custom form.
                                         w.prefs->setStringList("direct_apps", {"firefox", "telegram-deskto", "zoom"});
                                         w.state->notify();
                                       });
                                     }});

// The picker lists what a stand-in `ps` prints: ordinary programs, one
// chosen earlier that is not running, and system services.
SceneRegistration regApps({"apps-picker", 480, 1240, [] {
                             // This scene puts a temporary script named `ps` first on PATH, so the
                             // apps page lists fixed names. "obs" is in the saved list but not
                             // printed by the script, which gives the chosen-but-not-running
                             // entry.
                             Backend::get();
                             World w;
                             char* dir = g_dir_make_tmp("quorvel-scene-ps-XXXXXX", nullptr);
                             // If no temp dir can be made, the script goes into /tmp.
                             std::string bin = dir ? dir : "/tmp";
                             g_free(dir);
                             g_file_set_contents((bin + "/ps").c_str(),
                                                 "#!/bin/sh\nprintf 'firefox\\nTelegram\\nzoom\\nthunderbird\\n"
                                                 "gnome-shell\\npipewire\\nxdg-desktop-por\\n'\n",
                                                 -1, nullptr);
                             // Without the execute bit the script would not be run when `ps` is
                             // looked up on PATH.
                             g_chmod((bin + "/ps").c_str(), 0755);
                             // Found first while the page loads; the later
                             // scenes get the whole search path back.
                             const gchar* path = g_getenv("PATH");
                             std::string kept = path ? path : "";
                             g_setenv("PATH", (bin + ":" + kept).c_str(), TRUE);
                             w.prefs->setString("route_mode", "custom");
                             w.prefs->setStringList("direct_apps", {"obs", "zoom"});
                             // An empty label is the bottom page, so only the apps page is in
                             // view.
                             auto scene = std::make_unique<PageScene>(w, new Gtk::Label(""), VpnStatus::disconnected);
                             scene->after = [w, kept]() mutable {
                               w.pages->push(std::make_unique<AppsScreen>(w.context()));
                               waitFor([&] {
                                 auto* p = dynamic_cast<AppsScreen*>(w.pages->top());
                                 return p && p->list().isLoaded();
                               });
                               // PATH goes back to its kept value after the list has loaded, or
                               // after waitFor gives up, so later scenes find the real `ps`.
                               g_setenv("PATH", kept.c_str(), TRUE);
                               settle();
                             };
                             return scene;
                           }});

// ------------------------------------------------------------ referral sheet

// The referral sheet over the home page, opened through the router as the
// settings page opens it.
std::unique_ptr<SceneView> referralScene(bool failing) {
  Backend::get();
  World w;
  w.signIn("user@quorvel.test");
  w.state->dismissUpdate();
  w.state->dismissAnnouncement();
  if (!w.state->servers.empty()) w.state->pings[w.state->servers.front().url] = 46;
  auto* page = new HomeScreen(w.context());
  auto scene = std::make_unique<PageScene>(w, page, w.state->status);
  // Raw pointers are copied out of the World so the hook does not depend on the World, which ends
  // with this function.
  Router* router = w.router;
  PageStack* pages = w.pages;
  Endpoints* endpoints = &w.api->endpoints();
  scene->after = [router, pages, endpoints, failing] {
    // Nothing answers on port 1: the request fails as without a connection.
    if (failing) endpoints->configure(EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, 1, ""});
    router->openReferral();
    // The sheet is looked up by name. If it is not found, the wait below only ends on its timeout.
    auto* sheet = dynamic_cast<ReferralSheet*>(findNamed(*pages, "referral-sheet"));
    // Waits until the sheet leaves its loading state: loaded data in one scene, the failure view
    // in the other.
    waitFor([&] { return sheet && sheet->shown() != ReferralSheet::Shown::loading; });
    if (failing)
      endpoints->configure(Backend::get().endpoints());
    waitFor([] { return false; }, 200);
  };
  return scene;
}

SceneRegistration regReferralLoaded({"referral-loaded", 480, 1040, [] { return referralScene(false); }});
SceneRegistration regReferralFailed({"referral-failed", 480, 1040, [] { return referralScene(true); }});

// ------------------------------------------------------------------ the tour

// The home page with the guided tour on step `step` (from 0), shown the way
// the home page offers it.
std::unique_ptr<SceneView> tourScene(int step) {
  Backend::get();
  World w;
  w.signIn("user@quorvel.test");
  if (!w.state->servers.empty()) w.state->pings[w.state->servers.front().url] = 46;
  w.state->dismissUpdate();
  w.state->dismissAnnouncement();
  auto* home = new HomeScreen(w.context());
  auto scene = std::make_unique<PageScene>(w, home, w.state->status);
  PageStack* pages = w.pages;
  scene->after = [pages, home, step] {
    // Starts the tour the same way the home page offers it.
    home->replayTour();
    auto view = [pages] { return dynamic_cast<TourView*>(findNamed(*pages, "tour")); };
    // A step counts as ready only when the view exists, is on index `i` and has both a focus
    // rectangle and a card top. `focused` is false if that never happens before the timeout.
    auto focused = [&](int i) {
      return waitFor([&] { return view() && view()->stepIndex() == i && view()->focusRect() && view()->cardTop(); });
    };
    for (int i = 0; i < step && focused(i); ++i) view()->advance();
    focused(step);
    waitFor([] { return false; }, 300);
  };
  return scene;
}

// Scene names count from 1 while tourScene counts from 0, so tour-step-N passes N−1.
SceneRegistration regTour1({"tour-step-1", 480, 1040, [] { return tourScene(0); }});
SceneRegistration regTour2({"tour-step-2", 480, 1040, [] { return tourScene(1); }});
SceneRegistration regTour3({"tour-step-3", 480, 1040, [] { return tourScene(2); }});
SceneRegistration regTour4({"tour-step-4", 480, 1040, [] { return tourScene(3); }});
SceneRegistration regTour5({"tour-step-5", 480, 1040, [] { return tourScene(4); }});
SceneRegistration regTourSmall({"tour-step-5-smallest-window", 420, 640, [] { return tourScene(4); }});

}  // namespace
}  // namespace quorvel::screenshots
