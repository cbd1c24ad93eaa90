// The panel's status indicator over real D-Bus: a private session bus, a
// stand-in StatusNotifierWatcher that the item registers with once it
// appears, reading the item's icon, tooltip and menu as a panel does, and
// clicking the menu's items.
#include "shell/status_indicator.h"

#include <gio/gio.h>

#include "support/private_bus.h"
#include "support/ui/screens_harness.h"

namespace quorvel {
namespace {

using test::spinFor;
using test::spinUntil;

// This is the introspection data for the single watcher method the item calls; Panel registers
// this interface on its own connection.
const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// Opens a new connection as a client of a message bus; with no error out-parameter, a failure
// comes back as null.
GDBusConnection* connectTo(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// The panel's side: the watcher the item registers with, and the calls a
// panel makes to read the item and its menu.
class Panel {
 public:
  // The watcher object and the signal subscription exist from construction on, but no item can
  // find them until ownWatcherName takes the well-known name.
  explicit Panel(const std::string& address) : conn(connectTo(address)) {
    info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // The vtable is static, and the captureless lambda converts to a function pointer; the Panel
    // arrives through the user-data pointer.
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
            GDBusMethodInvocation* invocation, gpointer data) {
          const gchar* service = nullptr;
          // The "&s" format borrows the string from params, and push_back copies it into
          // registered before the reply is sent.
          g_variant_get(params, "(&s)", &service);
          static_cast<Panel*>(data)->registered.push_back(service);
          // An empty reply completes the item's register call.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(conn, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // Matches every signal of the item interface from any sender at /StatusNotifierItem and keeps
    // only the signal name, which the test later searches for NewIcon and NewToolTip.
    g_dbus_connection_signal_subscribe(
        conn, nullptr, "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*, gpointer data) {
          static_cast<Panel*>(data)->signals.push_back(signal);
        },
        this, nullptr);
  }
  ~Panel() {
    g_dbus_node_info_unref(info);
    g_object_unref(conn);
  }
  // Asks the bus for the watcher name with flags 0 and discards the reply; the test then waits for
  // the item to register.
  void ownWatcherName() {
    GVariant* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                       g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u));
    if (r) g_variant_unref(r);
  }

  // A call answered while the loop runs (the item lives in this process).
  GVariant* call(const std::string& dest, const std::string& path, const char* iface, const char* method,
                 GVariant* params) {
    // The reply lives in this stack frame and the callback writes into it, so call must not return
    // before the callback has run.
    struct Reply {
      bool done = false;
      GVariant* value = nullptr;
    } reply;
    g_dbus_connection_call(
        conn, dest.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* r = static_cast<Reply*>(data);
          // The error is discarded, so a failed call leaves value null, and every caller treats
          // null as missing.
          r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          r->done = true;
        },
        &reply);
    // The wait of 6000 ms is longer than the 5000 ms call timeout, so a timeout still runs the
    // callback before reply leaves scope.
    spinUntil([&] { return reply.done; }, 6000);
    return reply.value;
  }
  // Unwraps the (v) reply of Properties.Get into the bare value, which the caller must unref; a
  // failed call gives null.
  GVariant* property(const std::string& item, const char* name) {
    GVariant* r = call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!r) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
  }
  std::string toolTip(const std::string& item) {
    GVariant* v = property(item, "ToolTip");
    // "?" marks an unreadable tooltip, so a failed assertion shows it instead of dereferencing
    // null.
    if (!v) return "?";
    const gchar* text = nullptr;
    // The tooltip is a tuple of a string, an array of pixmaps and two strings; only the fourth
    // field is kept, and it is copied before the variant is released.
    g_variant_get(v, "(&s@a(iiay)&s&s)", nullptr, nullptr, nullptr, &text);
    std::string out = text;
    g_variant_unref(v);
    return out;
  }
  // IconPixmap is an array of (width, height, bytes); each byte array is copied into a Pixmap
  // before its variant is unrefed.
  std::vector<StatusNotifierItem::Pixmap> icon(const std::string& item) {
    std::vector<StatusNotifierItem::Pixmap> out;
    GVariant* v = property(item, "IconPixmap");
    if (!v) return out;
    GVariantIter it;
    g_variant_iter_init(&it, v);
    gint w = 0, h = 0;
    GVariant* bytes = nullptr;
    while (g_variant_iter_next(&it, "(ii@ay)", &w, &h, &bytes)) {
      gsize n = 0;
      // An element size of 1 reads the array as raw bytes; n is its length.
      auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
      out.push_back({w, h, std::vector<std::uint8_t>(data, data + n)});
      g_variant_unref(bytes);
    }
    g_variant_unref(v);
    return out;
  }
  // The menu's items as (id, label), separators as "—".
  std::vector<std::pair<int, std::string>> menu(const std::string& item) {
    std::vector<std::pair<int, std::string>> out;
    GVariant* path = property(item, "Menu");
    if (!path) return out;
    // The Menu property is an object path; click reuses the stored menuPath for its Event call.
    menuPath = g_variant_get_string(path, nullptr);
    g_variant_unref(path);
    // Requests the layout from the root id 0 with a depth of -1 and no property filter.
    GVariant* r = call(item, menuPath, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(iias)", 0, -1, nullptr));
    if (!r) return out;
    GVariant* children = nullptr;
    // Skips the revision, the root id and the root props, and keeps only the root's array of
    // children.
    g_variant_get(r, "(u(ia{sv}@av))", nullptr, nullptr, nullptr, &children);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      // Each child arrives boxed in a variant that holds (id, props, children).
      GVariant* child = g_variant_get_variant(boxed);
      gint id = 0;
      GVariant* props = nullptr;
      g_variant_get(child, "(i@a{sv}av)", &id, &props, nullptr);
      const gchar* label = nullptr;
      const gchar* type = nullptr;
      g_variant_lookup(props, "label", "&s", &label);
      g_variant_lookup(props, "type", "&s", &type);
      // A missing label gives an empty string, and a separator gives the dash the expected menus
      // use.
      out.emplace_back(id, type && g_str_equal(type, "separator") ? "—" : (label ? label : ""));
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(r);
    return out;
  }
  // The menu is re-read on every click, so the id and menuPath match the current layout; the first
  // item with a matching label gets a clicked event.
  void click(const std::string& item, const std::string& label) {
    for (auto& [id, text] : menu(item))
      if (text == label) {
        GVariant* r = call(item, menuPath, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        if (r) g_variant_unref(r);
        return;
      }
    ADD_FAILURE() << "no menu item " << label;
  }

  // The connection is owned here and released in the destructor.
  GDBusConnection* conn;
  GDBusNodeInfo* info = nullptr;
  std::vector<std::string> registered;
  std::vector<std::string> signals;
  std::string menuPath;
};

class StatusIndicatorTest : public test::ScreensTest {
 protected:
  // The private bus starts first, and without a dbus-daemon the test is skipped before the harness
  // sets up.
  void SetUp() override {
    bus = std::make_unique<test::PrivateBus>();
    if (bus->address.empty()) GTEST_SKIP() << "no dbus-daemon here: " << bus->reason;
    ScreensTest::SetUp();
    client = connectTo(bus->address);
    ASSERT_NE(client, nullptr);
    // The item registers under the client connection's unique name, which is what the test
    // compares registered against.
    me = g_dbus_connection_get_unique_name(client);
  }
  void TearDown() override {
    // Teardown runs in reverse of creation: the indicator, then the panel, then the client, and
    // only then the harness.
    indicator.reset();
    panel.reset();
    if (client) g_object_unref(client);
    ScreensTest::TearDown();
  }
  std::unique_ptr<test::PrivateBus> bus;
  GDBusConnection* client = nullptr;
  std::string me;
  std::unique_ptr<Panel> panel;
  test::RecordingWindowControl window;
  std::unique_ptr<StatusIndicator> indicator;
};

TEST_F(StatusIndicatorTest, RegistersWithTheWatcherFollowsTheStatusAndItsMenuConnects) {
  backend();
  makeState();
  signIn("user@quorvel.test");
  // No panel yet: the item waits, nothing else happens.
  panel = std::make_unique<Panel>(bus->address);
  // The indicator gets the client connection; 300 ms without a watcher must leave registered
  // empty.
  indicator = std::make_unique<StatusIndicator>(*state, window, client);
  spinFor(300);
  EXPECT_TRUE(panel->registered.empty());

  panel->ownWatcherName();
  // Taking the watcher name is what prompts the item to register; the test waits up to 5 s.
  ASSERT_TRUE(spinUntil([&] { return !panel->registered.empty(); }, 5000));
  EXPECT_EQ(panel->registered, std::vector<std::string>{me});
  EXPECT_EQ(panel->toolTip(me), "Не подключено");
  auto idle = panel->icon(me);
  // There are three pixmap sizes; the first is 22 px square with 4 ARGB bytes per pixel, which is
  // 22 × 22 × 4 = 1936 bytes.
  ASSERT_EQ(idle.size(), 3u);
  EXPECT_EQ(idle[0].width, 22);
  EXPECT_EQ(idle[0].argb.size(), 22u * 22u * 4u);
  EXPECT_EQ(idle[0].argb, StatusIndicator::iconOf(StatusIndicator::Look::disconnected)[0].argb);
  using Menu = std::vector<std::pair<int, std::string>>;
  // Ids run from 1 to 6 in layout order, with the separators at 2 and 5.
  EXPECT_EQ(panel->menu(me),
            (Menu{{1, "Не подключено"}, {2, "—"}, {3, "Подключить"}, {4, "Открыть Quorvel"}, {5, "—"}, {6, "Выйти"}}));

  // Clearing the signals makes only those sent after the connect click count.
  panel->signals.clear();
  panel->click(me, "Подключить");
  ASSERT_TRUE(spinUntil([&] { return state->status == VpnStatus::connected; }, 10000));
  // Waits for at least two signals without failing on a timeout; the two finds then check for both
  // names.
  spinUntil([&] { return panel->signals.size() >= 2; }, 3000);
  EXPECT_NE(std::find(panel->signals.begin(), panel->signals.end(), "NewIcon"), panel->signals.end());
  EXPECT_NE(std::find(panel->signals.begin(), panel->signals.end(), "NewToolTip"), panel->signals.end());
  EXPECT_EQ(panel->toolTip(me), "Защищено");
  auto on = panel->icon(me);
  ASSERT_EQ(on.size(), 3u);
  EXPECT_NE(on[0].argb, idle[0].argb);
  EXPECT_EQ(on[0].argb, StatusIndicator::iconOf(StatusIndicator::Look::connected)[0].argb);
  // The status line at index 0 and the action at index 2 change with the status.
  EXPECT_EQ(panel->menu(me)[0].second, "Защищено");
  EXPECT_EQ(panel->menu(me)[2].second, "Отключить");

  panel->click(me, "Отключить");
  ASSERT_TRUE(spinUntil([&] { return state->status == VpnStatus::disconnected; }, 10000));
  EXPECT_EQ(panel->toolTip(me), "Не подключено");
  EXPECT_EQ(panel->icon(me)[0].argb, idle[0].argb);

  // Open and quit go to the window control, which records them as "focus" and "close".
  panel->click(me, "Открыть Quorvel");
  EXPECT_TRUE(spinUntil(
      [&] { return std::find(window.calls.begin(), window.calls.end(), "focus") != window.calls.end(); }, 3000));
  panel->click(me, "Выйти");
  EXPECT_TRUE(spinUntil(
      [&] { return std::find(window.calls.begin(), window.calls.end(), "close") != window.calls.end(); }, 3000));
}

// The problem flag turns disconnected into error but leaves connecting as it is.
TEST(StatusIndicatorLook, EveryStatusHasItsOwnIconAndAProblemShowsAsError) {
  using L = StatusIndicator::Look;
  EXPECT_EQ(StatusIndicator::lookOf(VpnStatus::disconnected, false), L::disconnected);
  EXPECT_EQ(StatusIndicator::lookOf(VpnStatus::disconnected, true), L::error);
  EXPECT_EQ(StatusIndicator::lookOf(VpnStatus::connecting, true), L::connecting);
  EXPECT_EQ(StatusIndicator::lookOf(VpnStatus::connected, false), L::connected);
  const L looks[] = {L::disconnected, L::connecting, L::connected, L::error};
  for (L a : looks)
    for (L b : looks)
      if (a != b) EXPECT_NE(StatusIndicator::iconOf(a)[1].argb, StatusIndicator::iconOf(b)[1].argb);
}

}  // namespace
}  // namespace quorvel
