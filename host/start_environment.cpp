#include "start_environment.h"

#include <gio/gio.h>

#include <string>

namespace {

// Whether GDK_GL and GNOTIFICATION_BACKEND were set here (and so are to be
// taken back).
bool glSetHere = false;
bool notificationsSetHere = false;

// The client is dark. GTK parses the whole system theme as it starts, and
// again when a program asks for the dark variant afterwards. Its settings.ini
// beside the executable asks for it before the first parse: that folder goes
// first in this process's list of configuration folders. GLib reads the list
// once and keeps it, so the environment is put back at once.
void preferDarkThemeFromStart() {
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return;
  g_autofree gchar* base = g_path_get_dirname(exe);
  std::string dir = std::string(base) + "/gtk-config";
  if (!g_file_test((dir + "/gtk-3.0/settings.ini").c_str(), G_FILE_TEST_IS_REGULAR)) return;
  const gchar* old = g_getenv("XDG_CONFIG_DIRS");
  std::string kept = old ? old : "";
  std::string list = dir + ":" + (old && *old ? old : "/etc/xdg");
  g_setenv("XDG_CONFIG_DIRS", list.c_str(), TRUE);
  g_get_system_config_dirs();
  if (old) g_setenv("XDG_CONFIG_DIRS", kept.c_str(), TRUE);
  else g_unsetenv("XDG_CONFIG_DIRS");
}

// Every page is drawn with Cairo; nothing uses OpenGL. GTK on X11 still opens
// the GL driver as it starts, to choose visuals for GL areas: with a software
// driver that loads a compiler library and costs about a third of the start.
// GDK_GL=disable skips it; a value the person set is left alone.
void skipOpenGl() {
  if (g_getenv("GDK_GL")) return;
  g_setenv("GDK_GL", "disable", TRUE);
  glSetHere = true;
}

// Every start is its own instance and owns no name on the session bus. GLib
// sends notifications to org.gtk.Notifications where it runs, and that
// server activates a notification by the application id over D-Bus: no
// instance answers to the id, so the desktop would start yet another one.
// The freedesktop service sends its activations back to the connection that
// asked, which is this instance. GLib chooses once, at the application's
// first notification call, by this variable; a value the person set is left
// alone.
void useFreedesktopNotifications() {
  if (g_getenv("GNOTIFICATION_BACKEND")) return;
  g_setenv("GNOTIFICATION_BACKEND", "freedesktop", TRUE);
  notificationsSetHere = true;
}

}  // namespace

void prepareStartEnvironment() {
  preferDarkThemeFromStart();
  skipOpenGl();
  useFreedesktopNotifications();
}

void restoreStartEnvironment() {
  if (glSetHere) g_unsetenv("GDK_GL");
  glSetHere = false;
  if (notificationsSetHere) g_unsetenv("GNOTIFICATION_BACKEND");
  notificationsSetHere = false;
}

void settleNotificationService(GApplication* application) {
  // GLib picks the service at the application's first notification call;
  // withdrawing one that was never sent changes nothing else.
  g_application_withdraw_notification(application, "quorvel-start");
}
