#include <gtk/gtk.h>

#include "platform/host_plugins.h"
#include "plugins/plugins.h"

namespace {

class GtkUrlOpener : public quorvel::UrlOpener {
 public:
  explicit GtkUrlOpener(GtkWindow* w) : window(w) {}
  bool open(const std::string& url) override {
    GError* error = nullptr;
    bool ok = gtk_show_uri_on_window(window, url.c_str(), GDK_CURRENT_TIME, &error);
    if (!ok) {
      g_warning("Cannot open a link: %s", error->message);
      g_error_free(error);
    }
    return ok;
  }

 private:
  GtkWindow* window;
};

}  // namespace

void url_opener_plugin_register_with_registrar(QuorvelPluginRegistrar* registrar) {
  quorvel::pluginsOf(registrar).urlOpener = std::make_unique<GtkUrlOpener>(quorvel_registrar_get_window(registrar));
}
