/*
 * Lets the module drive its host GtkWindow: decorations, size, window state, move and resize
 * drags, background colour and maximized-state notices. GtkWindowControl holds a reference to the
 * window and one window-state-event handler. That handler fans maximized changes out to callbacks
 * added with onMaximizedChanged and removed by the id it returns. State queries read the
 * GdkWindow's state, so they report nothing before the window is realized. Drags need both a
 * realized window and a pointer device. The register function builds one control for the
 * registrar's window and stores it in the module's plug-in slots.
 */
#include <gtk/gtk.h>

#include <map>

#include "platform/host_plugins.h"
#include "plugins/plugins.h"

namespace {

// Maps each module edge to the GDK edge of the same name. The return after the switch runs only
// for a value outside the enum, and yields the south-east corner.
GdkWindowEdge toGdk(quorvel::WindowEdge e) {
  switch (e) {
    case quorvel::WindowEdge::north: return GDK_WINDOW_EDGE_NORTH;
    case quorvel::WindowEdge::south: return GDK_WINDOW_EDGE_SOUTH;
    case quorvel::WindowEdge::east: return GDK_WINDOW_EDGE_EAST;
    case quorvel::WindowEdge::west: return GDK_WINDOW_EDGE_WEST;
    case quorvel::WindowEdge::northEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case quorvel::WindowEdge::northWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case quorvel::WindowEdge::southEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case quorvel::WindowEdge::southWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

class GtkWindowControl : public quorvel::WindowControl {
 public:
  // Keeps the window referenced: the module may outlive it at exit.
  explicit GtkWindowControl(GtkWindow* w) : window(GTK_WINDOW(g_object_ref(w))) {
    // The id is kept so the destructor disconnects exactly this handler and no other.
    stateHandler = g_signal_connect(window, "window-state-event", G_CALLBACK(onState), this);
  }
  ~GtkWindowControl() override {
    // A destroyed window has dropped its handlers already.
    if (g_signal_handler_is_connected(window, stateHandler)) g_signal_handler_disconnect(window, stateHandler);
    // The provider exists only once setBackgroundColor has been called.
    if (css) g_object_unref(css);
    // Released last, after the handler that points at this object is gone.
    g_object_unref(window);
  }

  void hideSystemTitleBar() override {
    // The module draws its own title bar; drop the header bar and the
    // window manager's decorations. Where GTK drew them itself (Wayland),
    // the window keeps the size the host asked for: GTK would otherwise
    // take its old shadow off the new size once more and shrink it.
    gtk_window_set_decorated(window, FALSE);
    // Only a realized window has a GdkWindow; before that there is no shadow width to clear.
    if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_set_shadow_width(w, 0, 0, 0, 0);
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    // GTK reports −1 for an unset default size, so the resize runs only when one was set, e.g.
    // 1280 × 720, and the window is not maximized.
    if (width > 0 && height > 0 && !gtk_window_is_maximized(window)) gtk_window_resize(window, width, height);
  }
  // This and isMinimized read the GdkWindow state, so both are false before realization.
  // isMaximized asks GTK instead.
  bool isFullScreen() const override { return state() & GDK_WINDOW_STATE_FULLSCREEN; }
  void leaveFullScreen() override { gtk_window_unfullscreen(window); }
  bool isMaximized() const override { return gtk_window_is_maximized(window); }
  bool isMinimized() const override { return state() & GDK_WINDOW_STATE_ICONIFIED; }
  void setMinimumSize(int width, int height) override {
    GdkGeometry hints{};
    hints.min_width = width;
    hints.min_height = height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  void setBackgroundColor(quorvel::Rgba c) override {
    if (!css) {
      css = gtk_css_provider_new();
      gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // Alpha 0–255 becomes the CSS 0–1 range with three decimals, e.g. a = 204 gives 0.800. Each
    // load replaces the provider's whole stylesheet, so only the latest colour applies.
    gchar* rule = g_strdup_printf("window { background-color: rgba(%d,%d,%d,%.3f); }", c.r, c.g, c.b, c.a / 255.0);
    gtk_css_provider_load_from_data(css, rule, -1, nullptr);
    g_free(rule);
  }
  void setTitle(const char* title) override { gtk_window_set_title(window, title); }
  void show() override {
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
  }
  void focus() override { gtk_window_present(window); }
  void startMove(int button, int x, int y, unsigned time) override {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
    // Does nothing when the window is unrealized or the display has no pointer.
    if (GdkDevice* p = pointer(); p && w) gdk_window_begin_move_drag_for_device(w, p, button, x, y, time);
  }
  void startResize(quorvel::WindowEdge edge, int button, int x, int y, unsigned time) override {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
    if (GdkDevice* p = pointer(); p && w)
      gdk_window_begin_resize_drag_for_device(w, toGdk(edge), p, button, x, y, time);
  }
  void maximize() override { gtk_window_maximize(window); }
  void restore() override {
    // Only one step per call. A minimized window is deiconified and keeps any maximized state, and
    // only a window that is not minimized is unmaximized.
    if (isMinimized()) gtk_window_deiconify(window);
    else gtk_window_unmaximize(window);
  }
  void minimize() override { gtk_window_iconify(window); }
  void close() override { gtk_window_close(window); }
  unsigned onMaximizedChanged(std::function<void(bool)> handler) override {
    // Ids count up from 1, so each subscription gets a fresh key in the map.
    handlers.emplace(++lastHandler, std::move(handler));
    return lastHandler;
  }
  // Erasing an unknown or already forgotten id does nothing.
  void forgetMaximizedHandler(unsigned subscription) override { handlers.erase(subscription); }

 private:
  // The pointer that drives a move or resize. A display without a seat (a
  // headless compositor, a kiosk without input) has none: nothing to drag.
  GdkDevice* pointer() const {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
  }
  GdkWindowState state() const {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
    // An unrealized window reports an empty state.
    return w ? gdk_window_get_state(w) : GdkWindowState(0);
  }
  static gboolean onState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    // Only events that change the maximized bit reach the handlers; fullscreen or minimize changes
    // alone do not.
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
      bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
      // A copy: a handler may forget itself.
      auto handlers = static_cast<GtkWindowControl*>(self)->handlers;
      // Handlers run in ascending id order, i.e. the order they subscribed.
      for (auto& [id, h] : handlers) h(maximized);
    }
    // FALSE lets the event go on to GTK's other handlers.
    return FALSE;
  }

  GtkWindow* window;
  // Zero until the constructor connects; the destructor checks it is still connected before
  // disconnecting.
  unsigned long stateHandler = 0;
  GtkCssProvider* css = nullptr;
  std::map<unsigned, std::function<void(bool)>> handlers;
  // The last id handed out; 0 means none yet.
  unsigned lastHandler = 0;
};

}  // namespace

// A control already in the slot is destroyed on assignment, which disconnects its handler and
// drops its window reference.
void window_control_plugin_register_with_registrar(QuorvelPluginRegistrar* registrar) {
  quorvel::pluginsOf(registrar).windowControl = std::make_unique<GtkWindowControl>(quorvel_registrar_get_window(registrar));
}
