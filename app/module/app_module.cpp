// The module's boundary: project, view and plug-in registrars for the host.
#include "platform/app_module.h"

#include <gtkmm/main.h>

#include <string>
#include <vector>

#include "compose/start_up.h"
#include "platform/host_plugins.h"

struct _QuorvelProject {
  int refs = 1;
  std::vector<std::string> entrypointArguments;
};

struct _QuorvelPluginRegistrar {
  std::string name;
  GtkWidget* view;
};

quorvel::HostPlugins& quorvel::pluginsOf(QuorvelPluginRegistrar* registrar) { return pluginsOfView(registrar->view); }

extern "C" {

QuorvelProject* quorvel_project_new(void) { return new _QuorvelProject(); }

void quorvel_project_set_entrypoint_arguments(QuorvelProject* project, char** args) {
  project->entrypointArguments.clear();
  for (char** a = args; a && *a; ++a) project->entrypointArguments.emplace_back(*a);
}

void quorvel_project_unref(QuorvelProject* project) {
  if (--project->refs == 0) delete project;
}

GtkWidget* quorvel_view_new(QuorvelProject* project) {
  // GTK was started by the host in C; gtkmm wraps it from here on.
  Gtk::Main::init_gtkmm_internals();
  // Not focusable itself: a focusable container keeps Tab on itself and
  // never passes it to the controls inside. The pages give the focus to
  // their first control.
  GtkWidget* view = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The start routine runs once the host has finished registering plug-ins.
  // The entrypoint arguments are kept with the project but not read.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        quorvel::startModule(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
  return view;
}

QuorvelPluginRegistrar* quorvel_view_get_registrar_for_plugin(GtkWidget* view, const char* name) {
  return new _QuorvelPluginRegistrar{name, view};
}

void quorvel_registrar_unref(QuorvelPluginRegistrar* registrar) { delete registrar; }

GtkWindow* quorvel_registrar_get_window(QuorvelPluginRegistrar* registrar) {
  return GTK_WINDOW(gtk_widget_get_toplevel(registrar->view));
}

void quorvel_module_shutdown(void) {
  // The pages and the plug-ins went with the view.
  quorvel::stopModule();
}

}  // extern "C"
