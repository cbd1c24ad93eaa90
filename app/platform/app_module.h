#pragma once
// The application module's entry points, the only thing the host links against.
// Plain C so that nothing but the start crosses the boundary.
#include <gtk/gtk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUORVEL_EXPORT __attribute__((visibility("default")))

typedef struct _QuorvelProject QuorvelProject;
typedef struct _QuorvelPluginRegistrar QuorvelPluginRegistrar;

// A description of the module and its assets at their default locations.
QUORVEL_EXPORT QuorvelProject* quorvel_project_new(void);
QUORVEL_EXPORT void quorvel_project_set_entrypoint_arguments(QuorvelProject* project, char** args);
QUORVEL_EXPORT void quorvel_project_unref(QuorvelProject* project);

// The view that runs the module's start routine and shows its pages.
QUORVEL_EXPORT GtkWidget* quorvel_view_new(QuorvelProject* project);
// The registrar for a named plug-in; release it with quorvel_registrar_unref.
QUORVEL_EXPORT QuorvelPluginRegistrar* quorvel_view_get_registrar_for_plugin(GtkWidget* view, const char* name);
QUORVEL_EXPORT void quorvel_registrar_unref(QuorvelPluginRegistrar* registrar);
// The window the registrar's view lives in (for plug-ins that act on it).
QUORVEL_EXPORT GtkWindow* quorvel_registrar_get_window(QuorvelPluginRegistrar* registrar);
// Releases what the module holds beyond its view (the application state, the
// backend client, the settings), newest first. The host calls it once, when
// its main loop has ended and before GTK goes away.
QUORVEL_EXPORT void quorvel_module_shutdown(void);

#ifdef __cplusplus
}
#endif
