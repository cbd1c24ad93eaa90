/*
 * Gives the module the work area and scale factor of the monitor showing the host window. Both are
 * read afresh from GDK on every call.
 */
#include <gtk/gtk.h>

#include "platform/host_plugins.h"
#include "plugins/plugins.h"

namespace {

class GdkScreenGeometry : public quorvel::ScreenGeometry {
 public:
  explicit GdkScreenGeometry(GtkWindow* w) : window(w) {}
  void workArea(int& x, int& y, int& width, int& height) const override {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    // Prefers the monitor holding the window. An unrealized window has no GdkWindow, so the
    // primary monitor is used instead, and monitor 0 if there is no primary.
    GdkMonitor* monitor = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow)
                                    : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    // With no monitor at all, every out-value is zero.
    GdkRectangle r{0, 0, 0, 0};
    if (monitor) gdk_monitor_get_workarea(monitor, &r);
    x = r.x;
    y = r.y;
    width = r.width;
    height = r.height;
  }
  // GTK reports a whole-number factor, so the returned double is never fractional.
  double scaleFactor() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

 private:
  GtkWindow* window;
};

}  // namespace

void screen_geometry_plugin_register_with_registrar(QuorvelPluginRegistrar* registrar) {
  quorvel::pluginsOf(registrar).screenGeometry = std::make_unique<GdkScreenGeometry>(quorvel_registrar_get_window(registrar));
}
