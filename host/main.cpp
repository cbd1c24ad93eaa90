/*
 * Prepares the start environment, then runs the GTK application and returns its status.
 */
#include "my_application.h"
#include "start_environment.h"

int main(int argc, char** argv) {
  prepareStartEnvironment();
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
