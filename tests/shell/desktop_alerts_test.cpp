// Desktop notifications over real D-Bus: a private session bus, a stand-in
// notification service (both the freedesktop one and GTK's, which GLib would
// try first) recording what arrives, the host's notifier on a registered
// non-unique application, and the state over the local backend.
#include "shell/desktop_alerts.h"

#include <gio/gio.h>

#include "api/support_thread.h"
#include "plugins/application_notifier.h"
#include "start_environment.h"
#include "support/private_bus.h"
#include "support/ui/screens_harness.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinFor;
using test::runTask;
using test::spinUntil;

// Runs `task` on the main loop and gives its result.
template <class T>
T result(Task<T> task) {
  std::optional<T> out;
  test::runTask([](Task<T> t, std::optional<T>* o) -> Task<void> { *o = co_await std::move(t); }(std::move(task), &out));
  return std::move(*out);
}

const char* kServiceXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
  <interface name="org.gtk.Notifications">
    <method name="AddNotification">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    </method>
    <method name="RemoveNotification"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// The desktop's notification server as a recorder: "Notify <id> <title> |
// <body> | <desktop-entry>", "Close <id>", and for GTK's service "Gtk
// <method>".
class NotificationService {
 public:
  explicit NotificationService(const std::string& address) {
    conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    info = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&NotificationService::call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(conn, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_connection_register_object(conn, "/org/gtk/Notifications", info->interfaces[1], &vtable, this, nullptr,
                                      nullptr);
    for (const char* name : {"org.freedesktop.Notifications", "org.gtk.Notifications"}) {
      GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 0u),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
  }
  ~NotificationService() {
    g_dbus_node_info_unref(info);
    g_object_unref(conn);
  }

  std::vector<std::string> calls;
  std::vector<std::string> startingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  unsigned lastId = 0;

  // The person clicks notification `id`.
  void activate(unsigned id) {
    g_dbus_connection_emit_signal(conn, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
  }

 private:
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar* iface, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationService*>(data);
    std::string m = method;
    if (g_str_equal(iface, "org.gtk.Notifications")) {
      self->calls.push_back("Gtk " + m);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (m == "Notify") {
      const gchar *title = nullptr, *body = nullptr;
      GVariant* hints = nullptr;
      g_variant_get(params, "(&su&s&s&sas@a{sv}i)", nullptr, nullptr, nullptr, &title, &body, nullptr, &hints, nullptr);
      const gchar* entry = "";
      g_variant_lookup(hints, "desktop-entry", "&s", &entry);
      self->calls.push_back("Notify " + std::to_string(++self->lastId) + " " + title + " | " + body + " | " + entry);
      g_variant_unref(hints);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", self->lastId));
    } else if (m == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(params, "(u)", &id);
      self->calls.push_back("Close " + std::to_string(id));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", nullptr));
    }
  }

  GDBusConnection* conn = nullptr;
  GDBusNodeInfo* info = nullptr;
};

class DesktopAlertsTest : public test::ScreensTest {
 protected:
  void SetUp() override {
    bus = std::make_unique<test::PrivateBus>();
    if (bus->address.empty()) GTEST_SKIP() << "no dbus-daemon here: " << bus->reason;
    g_setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), TRUE);
    ScreensTest::SetUp();
    service = std::make_unique<NotificationService>(bus->address);
    // As the host starts: a non-unique application, its notification service
    // chosen while the start's environment is in place.
    g_unsetenv("GNOTIFICATION_BACKEND");
    prepareStartEnvironment();
    app = g_application_new("net.quorvel.Quorvel", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
    settleNotificationService(app);
    restoreStartEnvironment();
    EXPECT_EQ(g_getenv("GNOTIFICATION_BACKEND"), nullptr);
    notifier = makeApplicationNotifier(app);
  }
  void TearDown() override {
    alerts.reset();
    notifier.reset();
    if (app) g_object_unref(app);
    ScreensTest::TearDown();
    service.reset();
  }
  void watch(unsigned pollMs = 100) {
    alerts = std::make_unique<DesktopAlerts>(*state, *notifier, [this] { return focused; }, window, router(), pollMs);
  }
  // Waits until `n` notifications arrived, then a little longer for any more.
  std::vector<std::string> notifies(size_t n) {
    spinUntil([&] { return service->startingWith("Notify").size() >= n; }, 15000);
    spinFor(400);
    return service->startingWith("Notify");
  }

  std::unique_ptr<test::PrivateBus> bus;
  std::unique_ptr<NotificationService> service;
  GApplication* app = nullptr;
  std::unique_ptr<DesktopNotifier> notifier;
  test::RecordingWindowControl window;
  bool focused = false;
  std::unique_ptr<DesktopAlerts> alerts;
};

TEST_F(DesktopAlertsTest, StaffReplyWhileAwayIsToldOnceReadingWithdrawsItFocusedWindowIsNotDisturbed) {
  backend();
  makeState();
  signIn("user@quorvel.test");
  runTask(state->refreshSupport());
  spinFor(300);
  watch();

  backend().supportReply({{"email", "user@quorvel.test"}, {"text", "Посмотрели скриншот."}});
  auto tickets = result(api->supportTickets());
  const SupportTicket* replied = nullptr;
  for (const auto& t : tickets)
    if (t.unread > 0 && (!replied || t.updatedAt > replied->updatedAt)) replied = &t;
  ASSERT_NE(replied, nullptr);
  auto told = notifies(1);
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(service->calls);
  EXPECT_EQ(told[0], "Notify 1 Поддержка ответила | " + replied->subject + " | net.quorvel.Quorvel");
  // GLib never went to GTK's service, which would activate by the id.
  EXPECT_TRUE(service->startingWith("Gtk").empty());

  // Reading the ticket takes it back.
  result(api->supportThread(replied->id));
  runTask(state->refreshSupport());
  EXPECT_TRUE(spinUntil([&] { return !service->startingWith("Close").empty(); }, 5000));
  EXPECT_EQ(service->startingWith("Close"), std::vector<std::string>{"Close 1"});

  // Another answer, and a click on it: the window comes up with that ticket.
  backend().supportReply({{"ticket", replied->id}, {"text", "Ещё вопрос."}});
  ASSERT_EQ(notifies(2).size(), 2u);
  service->activate(2);
  EXPECT_TRUE(spinUntil([&] { return !router().asked.empty(); }, 5000));
  EXPECT_EQ(router().asked,
            std::vector<std::string>{"ticket " + std::to_string(replied->id) + " " + replied->subject});
  EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "focus"), window.calls.end());

  // With the window in front an answer is seen there, not told.
  result(api->supportThread(replied->id));
  runTask(state->refreshSupport());
  focused = true;
  int before = state->supportUnread;
  backend().supportReply({{"ticket", replied->id}, {"text", "И ещё."}});
  runTask(state->refreshSupport());
  EXPECT_GT(state->supportUnread, before);
  EXPECT_EQ(notifies(3).size(), 2u);
}

TEST_F(DesktopAlertsTest, ADropThatStandsIsToldAndTakenBackWhenConnectedAgainOrSwitchedOff) {
  backend();
  makeState();
  signIn("user@quorvel.test");
  // The sign-in's own support refresh is over before the watch starts.
  runTask(state->refreshSupport());
  spinFor(300);
  watch(60000);
  runTask(state->startVpn());
  ASSERT_EQ(state->status, VpnStatus::connected);

  // The person's own disconnect is no news.
  runTask(state->stopVpn());
  settle();
  EXPECT_TRUE(service->startingWith("Notify").empty());

  runTask(state->startVpn());
  auto connects = [&] {
    int n = 0;
    for (const auto& call : engine->tunnelCalls()) n += call.rfind("connect ", 0) == 0;
    return n;
  };
  // The first drop is mended by the automatic reconnect: nothing to tell.
  const int before = connects();
  engine->publish(VpnStatus::error, "VPN-ядро неожиданно остановилось");
  ASSERT_TRUE(spinUntil([&] { return connects() == before + 1 && state->status == VpnStatus::connected; }, 15000));
  spinFor(300);
  EXPECT_TRUE(service->startingWith("Notify").empty());

  // Another one soon after stands, and is told.
  engine->publish(VpnStatus::error, "VPN-ядро неожиданно остановилось");
  ASSERT_TRUE(spinUntil([&] { return state->status == VpnStatus::disconnected; }, 10000));
  auto told = notifies(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Notify 1 Не подключено | VPN-ядро неожиданно остановилось | net.quorvel.Quorvel");

  runTask(state->startVpn());
  EXPECT_TRUE(spinUntil([&] { return service->startingWith("Close") == std::vector<std::string>{"Close 1"}; }, 5000));

  // Another drop, then the switch in settings turned off.
  engine->publish(VpnStatus::disconnected);
  ASSERT_EQ(notifies(2).size(), 2u);
  state->setNotificationsOn(false);
  EXPECT_TRUE(spinUntil([&] { return service->startingWith("Close").size() == 2; }, 5000));
  EXPECT_EQ(service->startingWith("Close").back(), "Close 2");
  // Switched on again: what was already dealt with is not told anew.
  state->setNotificationsOn(true);
  EXPECT_EQ(notifies(2).size(), 2u);
  // Clicking a notification brings the window up.
  runTask(state->startVpn());
  engine->publish(VpnStatus::disconnected);
  ASSERT_EQ(notifies(3).size(), 3u);
  service->activate(3);
  EXPECT_TRUE(spinUntil(
      [&] { return std::find(window.calls.begin(), window.calls.end(), "focus") != window.calls.end(); }, 5000));
}

}  // namespace
}  // namespace quorvel
