// quorvel-screenshots OUT_DIR [NAME...]
// Renders every scene (or those whose name contains one of NAMEs) to
// OUT_DIR/<name>.png. Needs a display; scripts/screenshots.sh runs it under
// Xvfb. `--list` prints the scene names.
#include <gtk/gtk.h>
#include <gtkmm/container.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "kit/widgets/animation.h"
#include "scenes.h"
#include "kit/theme/css_scope.h"
#include "kit/theme/theme.h"

namespace quorvel::screenshots {

std::vector<Scene>& scenes() {
  static std::vector<Scene> all;
  return all;
}

void hover(Gtk::Widget& widget) {
  GdkEvent* e = gdk_event_new(GDK_ENTER_NOTIFY);
  GdkWindow* win = gtk_widget_get_window(widget.gobj());
  e->crossing.window = win ? GDK_WINDOW(g_object_ref(win)) : nullptr;
  e->crossing.mode = GDK_CROSSING_NORMAL;
  e->crossing.detail = GDK_NOTIFY_ANCESTOR;
  e->crossing.x = widget.get_allocated_width() / 2.0;
  e->crossing.y = widget.get_allocated_height() / 2.0;
  gtk_widget_event(widget.gobj(), e);
  gdk_event_free(e);
}

Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children())
      if (Gtk::Widget* found = findNamed(*child, name)) return found;
  return nullptr;
}

namespace {

// Lets GTK lay out and draw everything that is pending.
void settle() {
  for (int round = 0; round < 4; ++round) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool render(const Scene& scene, const std::filesystem::path& file) {
  auto view = scene.make();
  Gtk::Window window;
  markThemedWindow(window.gobj());
  window.set_decorated(false);
  window.set_default_size(scene.width, scene.height);
  window.add(view->root());
  window.show_all();
  settle();
  view->shown();
  settle();
  // The whole window, so margins around the scene's root are in the picture.
  Gtk::Widget& root = window;
  int w = root.get_allocated_width(), h = root.get_allocated_height();
  // At the display's scale (GDK_SCALE=2 gives pictures of a HiDPI screen).
  int scale = std::max(1, root.get_scale_factor());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* cr = cairo_create(surface);
  palette::background.setSource(cr);
  cairo_paint(cr);
  gtk_widget_draw(root.gobj(), cr);
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  window.remove();
  window.hide();
  if (w != scene.width || h != scene.height)
    std::fprintf(stderr, "%s: drawn at %dx%d (asked %dx%d)\n", scene.name.c_str(), w, h, scene.width,
                 scene.height);
  return ok;
}

}  // namespace
}  // namespace quorvel::screenshots

int main(int argc, char** argv) {
  using namespace quorvel;
  using namespace quorvel::screenshots;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [NAME...] | --list\n", argv[0]);
    return 2;
  }
  std::sort(scenes().begin(), scenes().end(), [](const Scene& a, const Scene& b) { return a.name < b.name; });
  if (std::string(argv[1]) == "--list") {
    for (const auto& s : scenes()) std::printf("%s\n", s.name.c_str());
    return 0;
  }
  // Scenes change settings as the pages do (GTK's own file chooser among
  // them): they stay in this process and never reach the person's desktop.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  const QvTheme& theme = QvTheme::dark();
  if (!theme.cssProblems().empty()) {
    std::fprintf(stderr, "the theme CSS has problems: %s\n", theme.cssProblems().front().c_str());
    return 1;
  }
  // Pictures show end states, never half-way frames.
  animations::setEnabled(false);

  std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  int failed = 0, written = 0;
  for (const auto& scene : scenes()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i)
      if (scene.name.find(argv[i]) != std::string::npos) wanted = true;
    if (!wanted) continue;
    auto file = out / (scene.name + ".png");
    if (render(scene, file)) {
      ++written;
      std::printf("%s\n", file.c_str());
    } else {
      ++failed;
      std::fprintf(stderr, "%s: could not write %s\n", scene.name.c_str(), file.c_str());
    }
  }
  std::printf("%d pictures written\n", written);
  return failed ? 1 : 0;
}
