#include <gtk/gtk.h>

#include "platform/host_plugins.h"
#include "plugins/plugins.h"

namespace {

class GtkUrlOpener : public quorvel::UrlOpener {
 public:
  explicit GtkUrlOpener(GtkWindow* w) : window(w) {}
  bool open(const std::string& url) override {
    // Web pages and mail only: file:, smb: or a plain http: address from the
    // backend must not reach the desktop's handlers.
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    bool allowed = scheme && (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "mailto") == 0);
    g_free(scheme);
    if (!allowed) {
      g_warning("Not opening a link that is neither https nor mailto");
      return false;
    }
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
