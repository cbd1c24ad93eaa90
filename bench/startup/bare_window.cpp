// An empty 1280 × 720 gtkmm window titled "Quorvel" with one label. Like the
// client, it reports its first drawn frame on QUORVEL_FIRST_DRAW_FD.
#include <gtkmm.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  auto app = Gtk::Application::create(argc, argv, "net.quorvel.BareWindow", Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window window;
  window.set_title("Quorvel");
  window.set_default_size(1280, 720);
  Gtk::Label label("Вход по email");
  window.add(label);
  const char* fdText = std::getenv("QUORVEL_FIRST_DRAW_FD");
  int fd = fdText && *fdText ? std::atoi(fdText) : -1;
  sigc::connection once;
  if (fd >= 0) {
    once = label.signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          ssize_t n = write(fd, "bare\n", 5);
          (void)n;
          close(fd);
          once.disconnect();
          return false;
        },
        true);
  }
  window.show_all();
  return app->run(window);
}
