#pragma once
// Widget test harness (header-only: the support library itself has no GTK).
// GTK on the real display (Xvfb under ctest), the theme installed, a
// recording WindowControl, real windows to show widgets in, rendering to
// pixels, and pointer events sent through GTK's own event path.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/container.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/widgets/animation.h"
#include "platform/window_control.h"
#include "support/loop_test.h"
#include "kit/theme/css_scope.h"
#include "kit/theme/theme.h"

namespace quorvel::test {

// Starts GTK once per process (fails the test without a display) and
// installs the application theme. Animations are off unless a test turns
// them on (and back off).
inline void ensureGtk() {
  static bool ready = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    QvTheme::dark();
    animations::setEnabled(false);
    return true;
  }();
  ASSERT_TRUE(ready) << "widget tests need a display (run them under xvfb-run)";
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGtk();
    animations::setEnabled(false);
  }
  void TearDown() override { animations::setEnabled(false); }
};

// A WindowControl that records every call, in order, and answers like a
// window that is maximised or not.
class RecordingWindowControl : public WindowControl {
 public:
  std::vector<std::string> calls;
  bool maximized = false;
  std::map<unsigned, std::function<void(bool)>> handlers;
  unsigned lastHandler = 0;
  struct Drag {
    std::string what;  // "move" or the edge name
    int button, x, y;
  };
  std::vector<Drag> drags;

  void hideSystemTitleBar() override { calls.push_back("hideSystemTitleBar"); }
  bool isFullScreen() const override { return false; }
  void leaveFullScreen() override { calls.push_back("leaveFullScreen"); }
  bool isMaximized() const override {
    const_cast<RecordingWindowControl*>(this)->calls.push_back("isMaximized");
    return maximized;
  }
  bool isMinimized() const override { return false; }
  void setMinimumSize(int, int) override { calls.push_back("setMinimumSize"); }
  void setBackgroundColor(Rgba) override { calls.push_back("setBackgroundColor"); }
  void setTitle(const char*) override { calls.push_back("setTitle"); }
  void show() override { calls.push_back("show"); }
  void focus() override { calls.push_back("focus"); }
  void startMove(int button, int x, int y, unsigned) override {
    calls.push_back("startMove");
    drags.push_back({"move", button, x, y});
  }
  void startResize(WindowEdge edge, int button, int x, int y, unsigned) override {
    calls.push_back("startResize");
    drags.push_back({edgeName(edge), button, x, y});
  }
  void maximize() override {
    calls.push_back("maximize");
    setMaximized(true);
  }
  void restore() override {
    calls.push_back("restore");
    setMaximized(false);
  }
  void minimize() override { calls.push_back("minimize"); }
  void close() override { calls.push_back("close"); }
  unsigned onMaximizedChanged(std::function<void(bool)> handler) override {
    handlers.emplace(++lastHandler, std::move(handler));
    return lastHandler;
  }
  void forgetMaximizedHandler(unsigned subscription) override { handlers.erase(subscription); }

  // Like the window system: state changes are announced to every handler.
  void setMaximized(bool m) {
    maximized = m;
    auto now = handlers;
    for (auto& [id, h] : now) h(m);
  }
  // Calls other than the state queries.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c != "isMaximized") out.push_back(c);
    return out;
  }

  static std::string edgeName(WindowEdge e) {
    switch (e) {
      case WindowEdge::north: return "north";
      case WindowEdge::south: return "south";
      case WindowEdge::east: return "east";
      case WindowEdge::west: return "west";
      case WindowEdge::northEast: return "northEast";
      case WindowEdge::northWest: return "northWest";
      case WindowEdge::southEast: return "southEast";
      case WindowEdge::southWest: return "southWest";
    }
    return "?";
  }
};

// Runs the main loop until nothing is pending (layout, drawing, idles).
inline void settle() {
  for (int round = 0; round < 3; ++round) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    spinFor(15);
  }
}

// A real toplevel window showing one widget at a fixed size.
class Shown {
 public:
  Shown(Gtk::Widget& content, int width, int height) {
    window.set_default_size(width, height);
    window.set_decorated(false);
    markThemedWindow(window.gobj());
    window.add(content);
    window.show_all();
    spinUntil([&] { return content.get_mapped() && content.get_allocated_width() > 1; }, 5000);
    settle();
  }
  ~Shown() {
    window.remove();
    window.hide();
  }
  Gtk::Window window;
};

// An ARGB picture of a widget as drawn now, over `background`.
class Picture {
 public:
  Picture(Gtk::Widget& widget, Color background = palette::background, int width = -1, int height = -1) {
    w = width > 0 ? width : std::max(1, widget.get_allocated_width());
    h = height > 0 ? height : std::max(1, widget.get_allocated_height());
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    background.setSource(cr);
    cairo_paint(cr);
    gtk_widget_draw(widget.gobj(), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  ~Picture() { cairo_surface_destroy(surface); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The colour at a pixel, un-premultiplied.
  Color at(int x, int y) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                  y * cairo_image_surface_get_stride(surface));
    uint32_t p = row[x];
    double a = ((p >> 24) & 0xFF) / 255.0;
    if (a == 0) return {0, 0, 0, 0};
    return {((p >> 16) & 0xFF) / 255.0 / a, ((p >> 8) & 0xFF) / 255.0 / a, (p & 0xFF) / 255.0 / a, a};
  }
  void save(const std::string& path) const { cairo_surface_write_to_png(surface, path.c_str()); }
  int width() const { return w; }
  int height() const { return h; }

 private:
  cairo_surface_t* surface;
  int w, h;
};

// Where `widget` lies in `ancestor`'s coordinates (as a Picture of the
// ancestor shows it).
inline GdkRectangle boundsIn(Gtk::Widget& widget, Gtk::Widget& ancestor) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget.gobj(), ancestor.gobj(), 0, 0, &x, &y);
  return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
}

// Largest channel difference between two colours, 0..255 (alpha included).
inline int colorDistance(const Color& a, const Color& b) {
  auto d = [](double x, double y) { return int(std::lround(std::abs(x - y) * 255)); };
  return std::max({d(a.r, b.r), d(a.g, b.g), d(a.b, b.b), d(a.a, b.a)});
}

// `over` painted with its alpha on top of the opaque `under`.
inline Color blend(const Color& over, const Color& under) {
  double a = over.a;
  return {over.r * a + under.r * (1 - a), over.g * a + under.g * (1 - a), over.b * a + under.b * (1 - a), 1};
}

inline ::testing::AssertionResult colorNear(const Color& actual, const Color& expected, int tolerance = 6) {
  int d = colorDistance(actual, expected);
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour " << actual.css() << " differs from " << expected.css() << " by "
                                       << d;
}

// The GdkWindow that receives pointer events for `widget` (its own input
// window when it has one, else the one it draws into).
inline GdkWindow* eventWindowOf(Gtk::Widget& widget) {
  GdkWindow* top = gtk_widget_get_window(widget.gobj());
  std::function<GdkWindow*(GdkWindow*)> find = [&](GdkWindow* w) -> GdkWindow* {
    gpointer data = nullptr;
    gdk_window_get_user_data(w, &data);
    if (data == widget.gobj()) return w;
    for (GList* l = gdk_window_peek_children(w); l; l = l->next)
      if (GdkWindow* found = find(GDK_WINDOW(l->data))) return found;
    return nullptr;
  };
  GdkWindow* root = gtk_widget_get_window(GTK_WIDGET(gtk_widget_get_toplevel(widget.gobj())));
  if (GdkWindow* own = root ? find(root) : nullptr) return own;
  return top;
}

// Sends a pointer event at (x, y) in `widget`'s coordinates through
// gtk_main_do_event, as the display would: capture phase, grabs, bubbling.
inline void sendPointer(Gtk::Widget& widget, GdkEventType type, double x, double y, unsigned button = 1,
                        unsigned state = 0) {
  GdkWindow* win = eventWindowOf(widget);
  // Widget coordinates to the event window's coordinates.
  int wx = 0, wy = 0;
  GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
  gtk_widget_translate_coordinates(widget.gobj(), top, int(x), int(y), &wx, &wy);
  int winX = 0, winY = 0;
  gdk_window_get_origin(win, &winX, &winY);
  int topX = 0, topY = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &topX, &topY);
  double ex = wx + topX - winX, ey = wy + topY - winY;
  double rootX = wx + topX, rootY = wy + topY;

  GdkEvent* e = gdk_event_new(type);
  GdkDisplay* display = gdk_window_get_display(win);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  static guint32 clock = 1000;
  clock += 10;
  switch (type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      e->button.window = GDK_WINDOW(g_object_ref(win));
      e->button.x = ex;
      e->button.y = ey;
      e->button.x_root = rootX;
      e->button.y_root = rootY;
      e->button.button = button;
      e->button.time = clock;
      e->button.state = state;
      break;
    case GDK_MOTION_NOTIFY:
      e->motion.window = GDK_WINDOW(g_object_ref(win));
      e->motion.x = ex;
      e->motion.y = ey;
      e->motion.x_root = rootX;
      e->motion.y_root = rootY;
      e->motion.time = clock;
      e->motion.state = state;
      break;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      e->crossing.window = GDK_WINDOW(g_object_ref(win));
      e->crossing.x = ex;
      e->crossing.y = ey;
      e->crossing.x_root = rootX;
      e->crossing.y_root = rootY;
      e->crossing.time = clock;
      e->crossing.mode = GDK_CROSSING_NORMAL;
      e->crossing.detail = GDK_NOTIFY_ANCESTOR;
      break;
    default: break;
  }
  gdk_event_set_device(e, pointer);
  gtk_main_do_event(e);
  gdk_event_free(e);
  settle();
}

inline void click(Gtk::Widget& widget, double x, double y) {
  sendPointer(widget, GDK_BUTTON_PRESS, x, y);
  sendPointer(widget, GDK_BUTTON_RELEASE, x, y);
}

inline void clickCentre(Gtk::Widget& widget) {
  click(widget, widget.get_allocated_width() / 2.0, widget.get_allocated_height() / 2.0);
}

// Makes `window` the active one (keyboard focus moves only inside an
// active window); false when the display would not.
inline bool activate(Gtk::Window& window) {
  window.present();
  return spinUntil([&] { return window.has_toplevel_focus(); }, 5000);
}

// A key press on `window`, through GTK's own event path (the window's key
// handlers, then the focused widget).
inline void sendKey(Gtk::Window& window, guint keyval, guint modifiers = 0) {
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window.gobj()))));
  e->key.keyval = keyval;
  e->key.state = modifiers;
  // Key bindings (Tab moving the focus) match on the hardware key.
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count) &&
      count > 0) {
    e->key.hardware_keycode = guint16(keys[0].keycode);
    e->key.group = guint8(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(e);
  gdk_event_free(e);
}

// Finds a descendant by widget name (the kit names its parts).
inline Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children())
      if (Gtk::Widget* found = findNamed(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace quorvel::test
