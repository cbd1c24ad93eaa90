#include "my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "generated_plugin_registrant.h"
#include "platform/app_module.h"
#include "start_environment.h"

struct _MyApplication {
  GtkApplication parent_instance;
  char** entrypoint_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

// GNOME Shell and non-X11 desktops get a header bar; other X11 window
// managers draw their own decorations around a plain title.
bool useHeaderBar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* wm = gdk_x11_screen_get_window_manager_name(screen);
    return g_strcmp0(wm, "GNOME Shell") == 0;
  }
#endif
  return true;
}

// The window's icon is the application's icon-theme entry, the same name as
// the desktop file, so shells match window, menu entry and icon. A build
// that is not installed finds the icons it drew in share/icons beside it.
void useApplicationIcon(GtkWindow* window) {
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe) {
    g_autofree gchar* dir = g_path_get_dirname(exe);
    g_autofree gchar* icons = g_build_filename(dir, "share", "icons", nullptr);
    if (g_file_test(icons, G_FILE_TEST_IS_DIR)) gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons);
  }
  gtk_window_set_default_icon_name(QUORVEL_APPLICATION_ID);
  gtk_window_set_icon_name(window, QUORVEL_APPLICATION_ID);
}

// Finding the icon reads the whole icon theme: that waits until the window
// has drawn its first frame (an idle callback comes after the frame's paint).
gboolean setIconAfterFirstDraw(GtkWidget* widget, cairo_t*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(setIconAfterFirstDraw), nullptr);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer window) -> gboolean {
        useApplicationIcon(GTK_WINDOW(window));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget), g_object_unref);
  return FALSE;
}

}  // namespace

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (useHeaderBar(window)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, "Quorvel");
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, "Quorvel");
  }

  gtk_window_set_default_size(window, 1280, 720);
  // Not shown yet: the module shows it once its first page is in it.
  g_signal_connect_after(window, "draw", G_CALLBACK(setIconAfterFirstDraw), nullptr);

  QuorvelProject* project = quorvel_project_new();
  quorvel_project_set_entrypoint_arguments(project, self->entrypoint_arguments);

  GtkWidget* view = quorvel_view_new(project);
  gtk_widget_show(view);
  gtk_container_add(GTK_CONTAINER(window), view);

  register_plugins(view);
  gtk_widget_grab_focus(view);
  quorvel_project_unref(project);
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // Everything after the program name goes to the module unchanged.
  self->entrypoint_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }
  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  settleNotificationService(application);
  restoreStartEnvironment();
  // After GTK's start, which sets X11's WM_CLASS class to the capitalised
  // "Net.quorvel…" that no longer matches the desktop file's StartupWMClass.
  gdk_set_program_class(QUORVEL_APPLICATION_ID);
}

static void my_application_shutdown(GApplication* application) {
  // In order, while GTK is still there, rather than in static destructors.
  quorvel_module_shutdown();
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) {}

MyApplication* my_application_new() {
  g_set_prgname(QUORVEL_APPLICATION_ID);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", QUORVEL_APPLICATION_ID, "flags",
                                     G_APPLICATION_NON_UNIQUE, nullptr));
}
