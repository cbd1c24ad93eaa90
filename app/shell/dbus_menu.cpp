/*
 * Serves the status indicator's menu over D-Bus: the constructor registers the interface described
 * by the XML below, and every method call and property read arrives in Glue, which answers from
 * `items`. Item ids are their 1-based positions and id 0 is the root, whose children are all the
 * items; items never have children. setItems replaces the list, bumps `revision` and emits
 * LayoutUpdated so the panel fetches the layout again. Clicks are not run inside the D-Bus call
 * but queued on the main loop, at most one at a time.
 */
#include "shell/dbus_menu.h"

#include <gio/gio.h>

namespace quorvel {

namespace {

const char* kMenuXml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
      <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/>
    </method>
    <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
    <method name="AboutToShowGroup">
      <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
    <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
    <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* menuInterface() {
  // Parsed once and kept for the program's life; the XML declares a single interface, so it is the
  // first.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
  return node->interfaces[0];
}

}  // namespace

struct DbusMenu::Glue {
  // Returns a floating a{sv}: the root gets only children-display, an item its label and enabled
  // flag or its separator type, and any id out of range an empty dictionary.
  static GVariant* properties(const DbusMenu& m, int id) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
      g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else if (id >= 1 && size_t(id) <= m.items.size()) {
      const Item& item = m.items[id - 1];
      if (item.separator) {
        g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
      } else {
        g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(item.label.c_str()));
        g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
      }
      g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(true));
    }
    return g_variant_builder_end(&b);
  }

  // The root lists every item's layout as a child; item layouts carry an empty child array, so the
  // tree is always one level deep.
  static GVariant* layout(const DbusMenu& m, int id) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0)
      for (size_t i = 1; i <= m.items.size(); ++i) g_variant_builder_add(&children, "v", layout(m, int(i)));
    return g_variant_new("(i@a{sv}av)", id, properties(m, id), &children);
  }

  // Ids 0 (the root) to items.size() exist.
  static bool known(const DbusMenu& m, int id) { return id >= 0 && size_t(id) <= m.items.size(); }

  static void click(DbusMenu& m, int id) {
    if (id < 1 || size_t(id) > m.items.size()) return;
    const Item& item = m.items[id - 1];
    if (item.separator || !item.enabled || !item.action) return;
    // Out of the D-Bus call: the action may change the menu or end the
    // program.
    if (m.pendingClick) g_source_remove(m.pendingClick);
    // Copied so that setItems replacing the list before the idle source runs does not touch the
    // queued action.
    auto action = item.action;
    struct Job {
      DbusMenu* menu;
      std::function<void()> action;
    };
    // The destroy notifier frees the Job whether the source runs or is removed first.
    m.pendingClick = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          // Cleared before the action runs, so an action that destroys the menu does not make the
          // destructor remove the source that is running.
          job->menu->pendingClick = 0;
          job->action();
          return G_SOURCE_REMOVE;
        },
        new Job{&m, action}, +[](gpointer data) { delete static_cast<Job*>(data); });
  }

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                   GDBusMethodInvocation* invocation, gpointer data) {
    auto& m = *static_cast<DbusMenu*>(data);
    std::string name = method;
    if (name == "GetLayout") {
      gint parent = 0;
      // The depth and the property-name filter are read and ignored; the full layout under
      // `parent` is sent with the current revision.
      g_variant_get(params, "(ii@as)", &parent, nullptr, nullptr);
      if (!known(m, parent)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such item");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", m.revision, layout(m, parent)));
    } else if (name == "GetGroupProperties") {
      GVariantIter* ids = nullptr;
      g_variant_get(params, "(ai@as)", &ids, nullptr);
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
      gint id = 0;
      // Unknown ids are left out of the answer rather than failing the call; all properties are
      // returned whatever names were asked for.
      while (g_variant_iter_next(ids, "i", &id))
        if (known(m, id)) g_variant_builder_add(&b, "(i@a{sv})", id, properties(m, id));
      g_variant_iter_free(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &b));
    } else if (name == "GetProperty") {
      gint id = 0;
      const gchar* prop = nullptr;
      g_variant_get(params, "(i&s)", &id, &prop);
      GVariant* props = properties(m, id);
      GVariant* value = g_variant_lookup_value(props, prop, nullptr);
      // Sinking and dropping the floating dictionary frees it; `value` is a separate reference,
      // released after it has been put into the reply.
      g_variant_unref(g_variant_ref_sink(props));
      // An unknown id gives an empty dictionary and so lands here too.
      if (!value) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such property");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
    } else if (name == "Event") {
      gint id = 0;
      const gchar* event = nullptr;
      g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
      // Only "clicked" does anything; other events get an empty reply.
      if (g_str_equal(event, "clicked")) click(m, id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "EventGroup") {
      GVariantIter* events = nullptr;
      g_variant_get(params, "(a(isvu))", &events);
      gint id = 0;
      const gchar* event = nullptr;
      GVariant* payload = nullptr;
      guint32 time = 0;
      while (g_variant_iter_next(events, "(i&svu)", &id, &event, &payload, &time)) {
        if (g_str_equal(event, "clicked")) click(m, id);
        // Each payload comes out of the iterator as a new reference.
        g_variant_unref(payload);
      }
      g_variant_iter_free(events);
      // An empty list: no id is reported as failed.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", nullptr));
    } else if (name == "AboutToShow") {
      // False tells the panel the layout needs no refresh before showing.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  // Fixed answers for the four declared properties; any other name returns nullptr.
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer) {
    std::string p = name;
    if (p == "Version") return g_variant_new_uint32(3);
    if (p == "TextDirection") return g_variant_new_string("ltr");
    if (p == "Status") return g_variant_new_string("normal");
    if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }
};

DbusMenu::DbusMenu(GDBusConnection* b, const char* path) : bus(b), objectPath(path) {
  // The menu holds its own reference on the connection until the destructor.
  g_object_ref(bus);
  // Static because GDBus keeps the pointer for as long as the object stays registered.
  static const GDBusInterfaceVTable vtable = {&Glue::call, &Glue::property, nullptr, {}};
  registration = g_dbus_connection_register_object(bus, path, menuInterface(), &vtable, this, nullptr, nullptr);
}

DbusMenu::~DbusMenu() {
  // Removed first, so a queued click can never run against a destroyed menu.
  if (pendingClick) g_source_remove(pendingClick);
  if (registration) g_dbus_connection_unregister_object(bus, registration);
  g_object_unref(bus);
}

void DbusMenu::setItems(std::vector<Item> list) {
  items = std::move(list);
  ++revision;
  // Parent 0 tells the panel that the whole layout under the root changed; the null destination
  // makes it a broadcast.
  g_dbus_connection_emit_signal(bus, nullptr, objectPath.c_str(), "com.canonical.dbusmenu", "LayoutUpdated",
                                g_variant_new("(ui)", revision, 0), nullptr);
}

}  // namespace quorvel
