// An empty 1280 × 720 gtkmm window titled "Quorvel" with one label.
#include <gtkmm.h>

int main(int argc, char** argv) {
  auto app = Gtk::Application::create(argc, argv, "net.quorvel.BareWindow", Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window window;
  window.set_title("Quorvel");
  window.set_default_size(1280, 720);
  Gtk::Label label("Вход по email");
  window.add(label);
  window.show_all();
  return app->run(window);
}
