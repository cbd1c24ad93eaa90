/*
 * Serves the program's panel item over D-Bus. The constructor exports an object at a fixed path
 * whose property reads and method calls land in Glue. It then watches the watcher's well-known
 * name, and each time that name appears the item asks to be registered. The panel pulls properties
 * when it wants them, so setIcon and setToolTip only store the new values and emit the matching
 * signal to make it read them again. A heap Pending record ties the registration call in flight to
 * the item; the destructor only cuts that tie, so the reply callback can still free the record
 * after the item is gone.
 */
#include "shell/status_notifier_item.h"

#include <gio/gio.h>

#include "shell/dbus_menu.h"

namespace quorvel {

namespace {

constexpr const char* kPath = "/StatusNotifierItem";
constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* itemInterface() {
  // Parsed on first use and kept for the rest of the process; the XML declares a single interface,
  // so index 0 is it.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

// Packs each pixmap as (width, height, bytes) into an a(iiay) array; an empty list gives an empty
// array, which the tooltip uses to show no picture.
GVariant* pixmaps(const std::vector<StatusNotifierItem::Pixmap>& list) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& p : list)
    g_variant_builder_add(&b, "(ii@ay)", p.width, p.height,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1));
  return g_variant_builder_end(&b);
}

}  // namespace

// The registration call outlives the item when it is destroyed first.
struct StatusNotifierItem::Pending {
  StatusNotifierItem* item;
};

struct StatusNotifierItem::Glue {
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // Every method, Scroll and ContextMenu included, gets an empty reply at once, before the
    // callback runs; only Activate does anything.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A click on the icon brings the window; the menu holds the rest.
    if (g_str_equal(method, "Activate") && self->activate) self->activate();
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    std::string p = name;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self->id.c_str());
    if (p == "Title") return g_variant_new_string(self->title.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconPixmap") return pixmaps(self->icon);
    if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" || p == "IconThemePath")
      return g_variant_new_string("");
    // The tooltip carries no icon name and no pictures, with the item's title as its heading and
    // the status text as its body.
    if (p == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", pixmaps({}), self->title.c_str(), self->toolTip.c_str());
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(self->menuPath.c_str());
    return nullptr;
  }

  static void watcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    static_cast<StatusNotifierItem*>(data)->registerWithWatcher();
  }

  static void registered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    // Nothing in the reply is needed. A failure, such as no watcher or the 5-second timeout, is
    // only logged, and the next attempt comes when the watcher's name appears again.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) g_variant_unref(reply);
    if (error) {
      g_message("status indicator not registered: %s", error->message);
      g_error_free(error);
    }
    // A null item means it was destroyed while the call ran; otherwise clearing its pointer lets a
    // later appearance of the watcher register again.
    if (pending->item) pending->item->pending = nullptr;
    delete pending;
  }
};

StatusNotifierItem::StatusNotifierItem(GDBusConnection* b, std::string i, std::string t, const DbusMenu& menu,
                                       std::function<void()> a)
    : bus(b), id(std::move(i)), title(std::move(t)), menuPath(menu.path()), activate(std::move(a)) {
  g_object_ref(bus);
  // Static, so the table outlives the registration; there is no setter because every property is
  // read-only.
  static const GDBusInterfaceVTable vtable = {&Glue::call, &Glue::property, nullptr, {}};
  registration = g_dbus_connection_register_object(bus, kPath, itemInterface(), &vtable, this, nullptr, nullptr);
  // Registered by the connection's own name: every start is its own item.
  watch = g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, &Glue::watcherAppeared,
                                         nullptr, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
  // Detaches the call in flight instead of freeing it, because its callback still deletes the
  // record.
  if (pending) pending->item = nullptr;
  if (watch) g_bus_unwatch_name(watch);
  if (registration) g_dbus_connection_unregister_object(bus, registration);
  // Balances the reference taken in the constructor, after the watch and the object that use the
  // connection are gone.
  g_object_unref(bus);
}

void StatusNotifierItem::registerWithWatcher() {
  // When the watcher appears again while a call is still out, no second call is sent.
  if (pending) return;
  pending = new Pending{this};
  // The item registers under the connection's unique name, so each process gets an item of its
  // own; a null name sends an empty string.
  const gchar* me = g_dbus_connection_get_unique_name(bus);
  g_dbus_connection_call(bus, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", me ? me : ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         &Glue::registered, pending);
}

void StatusNotifierItem::emit(const char* signal) {
  g_dbus_connection_emit_signal(bus, nullptr, kPath, kInterface, signal, nullptr, nullptr);
}

void StatusNotifierItem::setIcon(std::vector<Pixmap> list) {
  icon = std::move(list);
  // The icon is always announced again; the caller decides when the look has really changed.
  emit("NewIcon");
}

void StatusNotifierItem::setToolTip(const std::string& text) {
  // The same text sends no signal, so repeated updates stay quiet on the bus.
  if (text == toolTip) return;
  toolTip = text;
  emit("NewToolTip");
}

}  // namespace quorvel
