#pragma once
// The whole client in this test process on a private Wayland compositor:
// the window as the host builds it (its header-bar rule for a display that
// is not X11, 1280 x 720, the host's own window control), the module's
// window preparation, the real ApiClient on the local backend, the real
// engine with the stand-in core, the desktop lifecycle and the application
// root. Pages are driven through their widgets; what reached the compositor
// is read from its protocol log and its pictures.
//
// GTK connects once per process, so the compositor is one per process too
// (ctest runs every test in a process of its own).
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkwayland.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/endpoints.h"
#include "shell/desktop_lifecycle.h"
#include "kit/widgets/animation.h"
#include "platform/app_module.h"
#include "platform/host_plugins.h"
#include "plugins/plugins.h"
#include "compose/app_root.h"
#include "shell/host_services.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/core_engine_options.h"
#include "support/core_fixture.h"
#include "support/devserver_process.h"
#include "support/loop_test.h"
#include "support/ui_harness.h"
#include "support/weston_session.h"
#include "kit/theme/theme.h"
#include "vpn/linux_tun_engine.h"

namespace quorvel::test {

inline const std::vector<std::string> kWaylandMirrors{"m1.localhost", "m2.localhost", "m3.localhost"};

// Warnings and criticals logged in this process.
inline std::vector<std::string>& loggedProblems() {
  static std::vector<std::string> all;
  return all;
}

// GDK's keymap asks the default seat for its keyboard while GTK starts and
// whenever a widget class installs key bindings; a compositor without a seat
// answers with this critical inside GTK, whatever the program does.
inline bool isGtkSeatlessKeymapNoise(const std::string& line) {
  return line.find("gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed") != std::string::npos;
}

// Problems other than GTK's own seat-less keymap lookup.
inline std::vector<std::string> ownProblems(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (!isGtkSeatlessKeymapNoise(l)) out.push_back(l);
  return out;
}

// Starts the compositor of this process and GTK on it (once).
inline WestonSession& waylandForThisProcess(WestonSession::Kind kind) {
  static WestonSession* session = [kind] {
    g_log_set_writer_func(
        +[](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
          if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
            std::string domain, message;
            for (gsize i = 0; i < n; ++i) {
              if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
              if (g_strcmp0(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
            }
            loggedProblems().push_back(domain + ": " + message);
          }
          return g_log_writer_default(level, fields, n, nullptr);
        },
        nullptr, nullptr);
    auto* s = new WestonSession(kind);  // lives as long as GTK's connection
    if (s->ok()) {
      s->useInThisProcess();
      if (gtk_init_check(nullptr, nullptr)) {
        Gtk::Main::init_gtkmm_internals();
        QvTheme::dark();
      }
    }
    return s;
  }();
  return *session;
}

// A picture of the output, and the window found in it: the bounding box of
// everything that is not the desktop's background.
class OutputPicture {
 public:
  explicit OutputPicture(const std::string& png) : surface(cairo_image_surface_create_from_png(png.c_str())) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return;
    loaded = true;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rgb(x, y) != WestonSession::kBackground) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 >= 0) window = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  ~OutputPicture() { cairo_surface_destroy(surface); }
  OutputPicture(const OutputPicture&) = delete;
  OutputPicture& operator=(const OutputPicture&) = delete;

  bool ok() const { return loaded; }
  unsigned rgb(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // Colour at (x, y) of the window.
  unsigned windowRgb(int x, int y) const { return rgb(window.x + x, window.y + y); }
  // Distinct colours inside the window (a blank or single-colour window has
  // a handful).
  size_t windowColours() const {
    std::vector<unsigned> seen;
    for (int y = window.y; y < window.y + window.height; y += 2)
      for (int x = window.x; x < window.x + window.width; x += 2) seen.push_back(rgb(x, y));
    std::sort(seen.begin(), seen.end());
    return size_t(std::unique(seen.begin(), seen.end()) - seen.begin());
  }
  // Writes the window alone to `png`.
  bool saveWindow(const std::string& png) const {
    if (window.width <= 0) return false;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, window.width, window.height);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, surface, -window.x, -window.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    bool fine = cairo_surface_write_to_png(out, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return fine;
  }

  GdkRectangle window{0, 0, 0, 0};

 private:
  cairo_surface_t* surface;
  bool loaded = false;
};

inline int channelDistance(unsigned a, unsigned b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

// Texts of the labels that are on screen under `root`.
inline void collectTexts(Gtk::Widget& root, std::vector<std::string>& out) {
  if (!root.get_mapped()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out.push_back(label->get_text());
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children()) collectTexts(*child, out);
}

// Lets GTK and the compositor exchange what is pending.
inline void settleWayland() {
  for (int round = 0; round < 5; ++round) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    g_usleep(20 * 1000);
  }
}

// Presses go through GTK's event path from the seat's pointer
// (support/ui_harness.h: sendPointer, clickCentre); only a compositor with a
// seat has one.

class WaylandApp {
 public:
  explicit WaylandApp(WestonSession& compositor) : wayland(compositor), server({"--extra-link", core.link()}) {
    animations::setEnabled(false);
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);

    // The host's window: not X11, so a header bar, then the module hides it.
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                     &destroyed);
    GtkWidget* bar = gtk_header_bar_new();
    gtk_widget_show(bar);
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), "Quorvel");
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_window_set_titlebar(window, bar);
    gtk_window_set_default_size(window, 1280, 720);
    gtk_widget_show(GTK_WIDGET(window));
    view = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_show(view);
    gtk_container_add(GTK_CONTAINER(window), view);
    QuorvelPluginRegistrar* registrar = quorvel_view_get_registrar_for_plugin(view, "window_control");
    window_control_plugin_register_with_registrar(registrar);
    quorvel_registrar_unref(registrar);

    WindowControl& wc = *pluginsOfView(view).windowControl;
    wc.hideSystemTitleBar();
    wc.setMinimumSize(420, 640);
    wc.setBackgroundColor({7, 11, 20, 255});
    wc.show();

    lifecycle = std::make_unique<DesktopLifecycle>(window);
    auto owned = std::make_unique<LinuxTunEngine>(standInOptions(core, sandbox));
    engine = owned.get();
    state = std::make_unique<AppState>(api, prefs, std::move(owned), lifecycle.get());
    host = std::make_unique<HostServices>(pluginsOfView(view));
    root = Gtk::manage(new QuorvelApp(*state, *host));
    Glib::wrap(GTK_BOX(view))->pack_start(*root, true, true);
    root->show();
    settleWayland();
  }

  ~WaylandApp() {
    if (!destroyed) gtk_widget_destroy(GTK_WIDGET(window));
    // The plug-ins went with the view.
    state.reset();
    lifecycle.reset();
    g_object_unref(window);
    spinFor(200);
  }

  // Signs in through the client and loads the account; the root switches to
  // the home page by itself.
  void signIn(const std::string& email = "user@quorvel.test") {
    runTask(api.requestCode(email));
    runTask(api.verifyCode(email, server.lastCode(email)));
    runTask(state->refreshAccount());
  }

  std::vector<std::string> texts() {
    std::vector<std::string> all;
    collectTexts(*root, all);
    return all;
  }
  Gtk::Widget& named(const std::string& name) {
    Gtk::Widget* w = findNamed(*root, name);
    if (!w) throw std::runtime_error("no widget named " + name);
    return *w;
  }
  GdkWindowState windowState() const {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
    return w ? gdk_window_get_state(w) : GdkWindowState(0);
  }
  // Takes a picture of the output once the window is drawn at `width` ×
  // `height`; kept in the test's folder, and in QUORVEL_WAYLAND_PICTURES
  // as `name`.png when that is set (the screenshot command's pictures).
  std::unique_ptr<OutputPicture> picture(const std::string& name) {
    settleWayland();
    const std::string file = scratch.file(name + ".png");
    std::unique_ptr<OutputPicture> pic;
    for (int attempt = 0; attempt < 50; ++attempt) {
      spinFor(100);
      if (!wayland.screenshot(file)) continue;
      pic = std::make_unique<OutputPicture>(file);
      int w = 0, h = 0;
      gtk_window_get_size(window, &w, &h);
      if (pic->ok() && pic->window.width == w && pic->window.height == h) break;
    }
    if (pic && pic->ok())
      if (const char* dir = g_getenv("QUORVEL_WAYLAND_PICTURES")) pic->saveWindow(std::string(dir) + "/" + name + ".png");
    return pic;
  }

  WestonSession& wayland;
  DesktopSandbox sandbox;
  StandInCore core;
  DevServer server;
  TempDir scratch;
  PrefStore prefs{scratch.file("prefs.json")};
  ApiClient api{prefs, EndpointConfig{kWaylandMirrors, server.port(), server.caFile()}};
  GtkWindow* window = nullptr;
  GtkWidget* view = nullptr;
  bool destroyed = false;
  std::unique_ptr<DesktopLifecycle> lifecycle;
  LinuxTunEngine* engine = nullptr;
  std::unique_ptr<AppState> state;
  std::unique_ptr<HostServices> host;
  QuorvelApp* root = nullptr;
};

}  // namespace quorvel::test
