#pragma once
#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// The application id, also used as the program name.
#define QUORVEL_APPLICATION_ID "net.quorvel.Quorvel"

MyApplication* my_application_new();
