/*
 * Registers each native plug-in on the module's view. For every name in a fixed table, it fetches
 * the view's registrar for that name, passes it to the plug-in's register function, then drops the
 * registrar reference. The error-reporting entry does nothing.
 */
#include "generated_plugin_registrant.h"

#include "platform/app_module.h"
#include "plugins/plugins.h"

namespace {
// Error reporting is compiled into the module; the host has nothing to add.
void error_reporting_plugin_register_with_registrar(QuorvelPluginRegistrar*) {}
}  // namespace

void register_plugins(GtkWidget* view) {
  struct Entry {
    const char* name;
    void (*registerWith)(QuorvelPluginRegistrar*);
  };
  // Plug-ins register in this table's order, one registrar each.
  const Entry plugins[] = {
      {"ScreenGeometryPlugin", screen_geometry_plugin_register_with_registrar},
      {"ErrorReportingPlugin", error_reporting_plugin_register_with_registrar},
      {"UrlOpenerPlugin", url_opener_plugin_register_with_registrar},
      {"WindowControlPlugin", window_control_plugin_register_with_registrar},
      {"NotificationsPlugin", notifications_plugin_register_with_registrar},
  };
  for (const Entry& p : plugins) {
    QuorvelPluginRegistrar* registrar = quorvel_view_get_registrar_for_plugin(view, p.name);
    p.registerWith(registrar);
    quorvel_registrar_unref(registrar);
  }
}
