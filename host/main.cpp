#include <glib.h>

#include <string>

#include "my_application.h"

namespace {

// The client is dark. GTK parses the whole system theme as it starts, and
// again when a program asks for the dark variant afterwards. Its settings.ini
// beside the executable asks for it before the first parse: that folder goes
// first in this process's list of configuration folders. GLib reads the list
// once and keeps it, so the environment is put back at once and programs
// started later see the person's own.
void preferDarkThemeFromStart() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return;
  gchar* base = g_path_get_dirname(exe);
  g_free(exe);
  std::string dir = std::string(base) + "/gtk-config";
  g_free(base);
  if (!g_file_test((dir + "/gtk-3.0/settings.ini").c_str(), G_FILE_TEST_IS_REGULAR)) return;
  const gchar* old = g_getenv("XDG_CONFIG_DIRS");
  std::string kept = old ? old : "";
  std::string list = dir + ":" + (old && *old ? old : "/etc/xdg");
  g_setenv("XDG_CONFIG_DIRS", list.c_str(), TRUE);
  g_get_system_config_dirs();
  if (old) g_setenv("XDG_CONFIG_DIRS", kept.c_str(), TRUE);
  else g_unsetenv("XDG_CONFIG_DIRS");
}

}  // namespace

int main(int argc, char** argv) {
  preferDarkThemeFromStart();
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
