/*
 * Resolves each desktop service through the host's plug-ins when there are any, and otherwise
 * falls back to a still window, no screen or notifier, no bus and the built-in tap sound. For the
 * browser and the click, a function set through the setters wins over the plug-ins.
 */
#include "shell/host_services.h"

#include <gio/gio.h>

#include "kit/sound/tap_sound.h"
#include "platform/host_plugins.h"
#include "platform/still_window_control.h"

namespace quorvel {

namespace {
constexpr const char* kPluginsKey = "quorvel-host-plugins";
}

// One HostPlugins per widget, made the first time it is asked for and deleted by the destroy
// notify when the widget drops its data.
HostPlugins& pluginsOfView(GtkWidget* view) {
  auto* plugins = static_cast<HostPlugins*>(g_object_get_data(G_OBJECT(view), kPluginsKey));
  if (!plugins) {
    plugins = new HostPlugins();
    g_object_set_data_full(G_OBJECT(view), kPluginsKey, plugins,
                           +[](gpointer p) { delete static_cast<HostPlugins*>(p); });
  }
  return *plugins;
}

HostServices::HostServices() : still(std::make_unique<StillWindowControl>()) {}

HostServices::HostServices(HostPlugins& p) : plugins(&p), still(std::make_unique<StillWindowControl>()) {}

HostServices::~HostServices() = default;

WindowControl& HostServices::window() {
  if (plugins && plugins->windowControl) return *plugins->windowControl;
  return *still;
}

ScreenGeometry* HostServices::screen() { return plugins ? plugins->screenGeometry.get() : nullptr; }

DesktopNotifier* HostServices::notifier() { return plugins ? plugins->notifier.get() : nullptr; }

// Without plug-ins this is null even when an application exists, so pages without a host never
// reach a bus.
GDBusConnection* HostServices::sessionBus() {
  GApplication* app = plugins ? g_application_get_default() : nullptr;
  return app ? g_application_get_dbus_connection(app) : nullptr;
}

// The override comes first, then the plug-in's opener. No opener at all counts as a failure too,
// so the warning (logged without the address) and openFailed run then as well.
bool HostServices::openUrl(const std::string& url) {
  bool ok = false;
  if (urlOpener) ok = urlOpener(url);
  else if (plugins && plugins->urlOpener) ok = plugins->urlOpener->open(url);
  if (!ok) {
    g_warning("could not open a page in the browser");
    if (openFailed) openFailed(url);
  }
  return ok;
}

void HostServices::playTap() {
  if (tapPlayer) tapPlayer();
  else TapSound::play();
}

void HostServices::setUrlOpener(std::function<bool(const std::string&)> opener) { urlOpener = std::move(opener); }

void HostServices::setTapPlayer(std::function<void()> player) { tapPlayer = std::move(player); }

}  // namespace quorvel
