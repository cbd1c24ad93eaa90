// Desktop notifications through the application's own GNotification, under
// the application id. The application is not unique (every start is its own
// instance and owns no name on the bus), so a notification server that
// activates the program by its id over D-Bus (org.gtk.Notifications) could
// not reach this instance: the host has GLib use the freedesktop
// notification service, whose activations come back to the instance that
// sent the notification (see the application's start-up).
#include <gio/gio.h>

#include <set>
#include <string>

#include "plugins/application_notifier.h"

namespace {

constexpr const char* kAction = "notification-activated";

class ApplicationNotifier : public quorvel::DesktopNotifier {
 public:
  explicit ApplicationNotifier(GApplication* app) : app(app) {
    action = g_simple_action_new(kAction, G_VARIANT_TYPE_STRING);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer self) {
                       auto* notifier = static_cast<ApplicationNotifier*>(self);
                       std::string which = g_variant_get_string(id, nullptr);
                       notifier->shown.erase(which);
                       if (notifier->handler) notifier->handler(which);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  }

  ~ApplicationNotifier() override {
    // What this instance showed means nothing once it is gone.
    for (const auto& id : shown) g_application_withdraw_notification(app, id.c_str());
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_action_map_remove_action(G_ACTION_MAP(app), kAction);
    g_signal_handlers_disconnect_by_data(action, this);
    g_object_unref(action);
  }

  void send(const std::string& id, const std::string& title, const std::string& body) override {
    GNotification* n = g_notification_new(title.c_str());
    if (!body.empty()) g_notification_set_body(n, body.c_str());
    // Without a default action GLib would activate the application, which
    // opens another window.
    std::string detailed = std::string("app.") + kAction;
    g_notification_set_default_action_and_target(n, detailed.c_str(), "s", id.c_str());
    g_application_send_notification(app, id.c_str(), n);
    g_object_unref(n);
    shown.insert(id);
  }

  void withdraw(const std::string& id) override {
    if (!shown.erase(id)) return;
    g_application_withdraw_notification(app, id.c_str());
  }

  void onActivated(std::function<void(const std::string&)> h) override { handler = std::move(h); }

 private:
  GApplication* app;
  GSimpleAction* action = nullptr;
  std::set<std::string> shown;
  std::function<void(const std::string&)> handler;
};

}  // namespace

std::unique_ptr<quorvel::DesktopNotifier> makeApplicationNotifier(GApplication* app) {
  return std::make_unique<ApplicationNotifier>(app);
}

