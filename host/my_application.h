/*
 * Declares MyApplication, a final GtkApplication subclass, and its constructor.
 */
#pragma once
#include <gtk/gtk.h>

#include "platform/application_id.h"

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

MyApplication* my_application_new();
