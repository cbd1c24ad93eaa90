#pragma once
#include <gtk/gtk.h>

// Registers the native plug-ins on the module's view.
void register_plugins(GtkWidget* view);
