/*
 * Installs the desktop notifier only when the registrar's window belongs to a registered
 * GApplication. Otherwise the plug-in slot is left as it was.
 */
#include <gtk/gtk.h>

#include "platform/host_plugins.h"
#include "plugins/application_notifier.h"
#include "plugins/plugins.h"

void notifications_plugin_register_with_registrar(QuorvelPluginRegistrar* registrar) {
  GtkApplication* gtkApp = gtk_window_get_application(quorvel_registrar_get_window(registrar));
  GApplication* app = gtkApp ? G_APPLICATION(gtkApp) : nullptr;
  if (!app || !g_application_get_is_registered(app)) return;
  quorvel::pluginsOf(registrar).notifier = makeApplicationNotifier(app);
}
