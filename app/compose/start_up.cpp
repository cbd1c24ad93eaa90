// The module's start routine: window preparation, settings, backend client,
// application state and the root view.
#include "compose/start_up.h"

#include <gtk/gtk.h>
#include <gtkmm.h>

#include <memory>

#include "api/client.h"
#include "kit/theme/css_scope.h"
#include "build_config.h"
#include "shell/desktop_lifecycle.h"
#include "monitoring/crash_reporter.h"
#include "platform/host_plugins.h"
#include "compose/app_root.h"
#include "shell/host_services.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "state/start_connect.h"
#include "vpn/engine_options.h"

namespace quorvel {

namespace {

constexpr int kMinWidth = 420;
constexpr int kMinHeight = 640;
constexpr Rgba kBackground{7, 11, 20, 255};

// Everything the run keeps until the host shuts the module down.
struct Running {
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<DesktopLifecycle> lifecycle;
  std::unique_ptr<AppState> state;
  std::unique_ptr<StartConnect> startConnect;
  std::unique_ptr<HostServices> host;
  QuorvelApp* root = nullptr;  // owned by the view
};

Running& running() {
  static Running r;
  return r;
}

void prepareWindow(WindowControl* window) {
  if (!window) return;
  window->hideSystemTitleBar();
  if (window->isFullScreen()) window->leaveFullScreen();
  if (window->isMaximized()) window->restore();
  if (window->isMinimized()) window->restore();
  window->setMinimumSize(kMinWidth, kMinHeight);
  window->setBackgroundColor(kBackground);
  window->setTitle("Quorvel");
}

void showWindow(WindowControl* window) {
  if (!window) return;
  if (window->isMinimized()) window->restore();
  window->show();
  window->focus();
}

// Production values, except where a development build fixed its own.
EngineOptions engineOptions() {
  EngineOptions options;
  if (*build::kProbeTargets) {
    options.probeTargets.clear();
    gchar** items = g_strsplit(build::kProbeTargets, ";", -1);
    for (gchar** item = items; *item; ++item) {
      // host:port/path
      std::string text = *item;
      auto colon = text.find(':');
      auto slash = text.find('/', colon == std::string::npos ? 0 : colon);
      if (colon == std::string::npos || slash == std::string::npos) continue;
      std::string host = text.substr(0, colon);
      options.probeTargets.push_back({host, std::atoi(text.substr(colon + 1, slash - colon - 1).c_str()),
                                      text.substr(slash), host});
    }
    g_strfreev(items);
  }
  return options;
}

// Builds the application's root into the view; false when the module was
// stopped meanwhile.
Task<bool> buildRoot(GtkWidget* view) {
  HostPlugins& plugins = pluginsOfView(view);
  markThemedWindow(GTK_WINDOW(gtk_widget_get_toplevel(view)));
  Running& r = running();
  r.prefs = std::make_unique<PrefStore>(PrefStore::defaultPath());
  // Other windows of the program write the same settings.
  r.prefs->follow();
  ApiClient::setAppVersion(build::kVersionName);
  r.api = std::make_unique<ApiClient>(*r.prefs);
  ApiClient* api = r.api.get();
  co_await api->loadToken();
  if (r.api.get() != api) co_return false;  // the module stopped meanwhile
  r.lifecycle = std::make_unique<DesktopLifecycle>(GTK_WINDOW(gtk_widget_get_toplevel(view)));
  r.state = std::make_unique<AppState>(*r.api, *r.prefs, VpnEngine::forPlatform(engineOptions()), r.lifecycle.get());
  r.state->watchSystem();
  // The account refresh of every start; connecting at start waits for it.
  r.startConnect = std::make_unique<StartConnect>(*r.state);
  if (r.api->token()) spawn(r.startConnect->run(), "account refresh");

  r.host = std::make_unique<HostServices>(plugins);
  r.host->setAppVersion(HostServices::AppVersion{build::kVersionName, build::kBuildNumber});
  r.root = Gtk::manage(new QuorvelApp(*r.state, *r.host));
  Gtk::Box* box = Glib::wrap(GTK_BOX(view));
  box->pack_start(*r.root, true, true);
  r.root->show();
  co_return true;
}

// The page's styles and sizes (its text laid out with its fonts) are worked
// out before the window is shown: shown first, the window would stay blank
// on screen while its first frame does that work.
void measurePage(GtkWidget* view) {
  GtkRequisition minimum, natural;
  gtk_widget_get_preferred_size(gtk_widget_get_toplevel(view), &minimum, &natural);
}

// The window is shown once the first page is in it: shown empty, it would
// draw a blank frame first and lay the page out again a moment later.
Task<void> startUp(GtkWidget* view) {
  WindowControl* window = pluginsOfView(view).windowControl.get();
  prepareWindow(window);
  bool built = false;
  try {
    built = co_await buildRoot(view);
  } catch (...) {
    showWindow(window);
    throw;
  }
  if (!built) co_return;
  measurePage(view);
  showWindow(window);
}

}  // namespace

void startModule(GtkWidget* view) { spawn(crash_reporter::runGuarded(startUp(view)), "start-up"); }

void stopModule() {
  Running& r = running();
  r.root = nullptr;
  r.startConnect.reset();
  r.state.reset();
  r.lifecycle.reset();
  r.api.reset();
  r.prefs.reset();
}

}  // namespace quorvel
