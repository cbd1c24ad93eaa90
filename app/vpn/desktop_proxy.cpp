#include "vpn/desktop_proxy.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/async.h"
#include "runtime/gobject_ptr.h"
#include "runtime/worker.h"

namespace quorvel {

namespace {

constexpr const char* kProxy = "org.gnome.system.proxy";
constexpr const char* kSocks = "org.gnome.system.proxy.socks";
constexpr const char* kHttp = "org.gnome.system.proxy.http";
constexpr const char* kHttps = "org.gnome.system.proxy.https";
constexpr const char* kLocalHost = "127.0.0.1";

struct Key {
  const char* schema;
  const char* name;
};

// Every key the proxy switch writes, in the order the tool used to write them.
constexpr Key kKeys[] = {
    {kProxy, "mode"}, {kSocks, "host"}, {kSocks, "port"},  {kHttp, "host"},
    {kHttp, "port"},  {kHttps, "host"}, {kHttps, "port"}, {kProxy, "ignore-hosts"},
};

// Children before the parent: the mode changes last, once the addresses are
// in place.
constexpr const char* kApplyOrder[] = {kSocks, kHttp, kHttps, kProxy};

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct SchemaUnref {
  void operator()(GSettingsSchema* s) const {
    if (s) g_settings_schema_unref(s);
  }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

SchemaPtr lookupSchema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  return SchemaPtr(g_settings_schema_source_lookup(source, id, TRUE));
}

// GLib picks the keyfile backend's file once per process; the gsettings tool
// read the environment at each start, and so does this.
bool keyfileChosen() {
  const char* chosen = g_getenv("GSETTINGS_BACKEND");
  return chosen && std::strcmp(chosen, "keyfile") == 0;
}

GSettingsBackend* backendNow() {
  if (keyfileChosen()) {
    const char* home = g_getenv("XDG_CONFIG_HOME");
    std::string base = home && *home ? home : std::string(g_get_home_dir()) + "/.config";
    gchar* file = g_build_filename(base.c_str(), "glib-2.0", "settings", "keyfile", nullptr);
    GSettingsBackend* backend = g_keyfile_settings_backend_new(file, "/", nullptr);
    g_free(file);
    return backend;
  }
  return G_SETTINGS_BACKEND(g_object_ref(g_settings_backend_get_default()));
}

// The four proxy schemas on one backend, each in delayed-apply mode: what is
// set is written when applied.
class Store {
 public:
  Store() : backend(backendNow()) {
    for (const char* id : kApplyOrder) {
      SchemaPtr schema = lookupSchema(id);
      GSettings* s = g_settings_new_full(schema.get(), backend.get(), nullptr);
      g_settings_delay(s);
      settings.emplace(id, GPtr<GSettings>(s));
    }
  }

  GSettings* of(const char* schema) const { return settings.at(schema).get(); }
  VariantPtr value(const Key& k) const { return VariantPtr(g_settings_get_value(of(k.schema), k.name)); }
  // The person's own value; null where the key has its default.
  VariantPtr userValue(const Key& k) const { return VariantPtr(g_settings_get_user_value(of(k.schema), k.name)); }
  std::string text(const Key& k) const {
    VariantPtr v = value(k);
    return g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING) ? g_variant_get_string(v.get(), nullptr) : "";
  }
  int number(const Key& k) const {
    VariantPtr v = value(k);
    return g_variant_is_of_type(v.get(), G_VARIANT_TYPE_INT32) ? g_variant_get_int32(v.get()) : -1;
  }
  // Takes the floating reference of `v`; null resets the key to its default.
  void set(const Key& k, GVariant* v) {
    if (v)
      g_settings_set_value(of(k.schema), k.name, v);
    else
      g_settings_reset(of(k.schema), k.name);
  }
  void apply() {
    for (const char* id : kApplyOrder) g_settings_apply(of(id));
  }
  GVariantType* typeOf(const Key& k) const {
    SchemaPtr schema = lookupSchema(k.schema);
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema.get(), k.name);
    auto* type = g_variant_type_copy(g_settings_schema_key_get_value_type(key));
    g_settings_schema_key_unref(key);
    return type;
  }
  bool inRange(const Key& k, GVariant* v) const {
    SchemaPtr schema = lookupSchema(k.schema);
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema.get(), k.name);
    bool ok = g_settings_schema_key_range_check(key, v);
    g_settings_schema_key_unref(key);
    return ok;
  }

 private:
  GPtr<GSettingsBackend> backend;
  std::map<std::string, GPtr<GSettings>> settings;
};

const Key* findKey(const std::string& schema, const std::string& name) {
  for (const Key& k : kKeys)
    if (schema == k.schema && name == k.name) return &k;
  return nullptr;
}

// A folder only we can enter: ours, not a link, mode 0700.
bool privateFolder(const std::string& dir) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  return (st.st_mode & 0777) == 0700 || chmod(dir.c_str(), 0700) == 0;
}

}  // namespace

DesktopProxy::DesktopProxy(std::string savedFile, int socksPort, int httpPort)
    : saved(std::move(savedFile)), socks(socksPort), http(httpPort) {}

bool DesktopProxy::available() {
  // Creating settings for a schema that is not installed aborts the program;
  // the tool merely failed, and nothing changed.
  for (const char* id : kApplyOrder)
    if (!lookupSchema(id)) return false;
  return true;
}

bool DesktopProxy::ours() const {
  if (!available()) return false;
  Store s;
  return s.text({kProxy, "mode"}) == "manual" && s.text({kSocks, "host"}) == kLocalHost &&
         s.number({kSocks, "port"}) == socks && s.text({kHttp, "host"}) == kLocalHost &&
         s.number({kHttp, "port"}) == http && s.text({kHttps, "host"}) == kLocalHost &&
         s.number({kHttps, "port"}) == http;
}

bool DesktopProxy::hasSaved() const { return g_file_test(saved.c_str(), G_FILE_TEST_IS_REGULAR); }

void DesktopProxy::switchOn() const {
  if (!available()) return;
  if (!ours()) {
    // What we are about to replace, key by key; a key at its default is
    // kept as such, so giving it back resets it rather than pinning it.
    Store current;
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const Key& k : kKeys) {
      VariantPtr v = current.userValue(k);
      nlohmann::ordered_json entry{{"schema", k.schema}, {"key", k.name}, {"value", nullptr}};
      if (v) {
        gchar* text = g_variant_print(v.get(), FALSE);
        entry["value"] = text;
        g_free(text);
      }
      entries.push_back(std::move(entry));
    }
    gchar* dir = g_path_get_dirname(saved.c_str());
    bool folderOk = privateFolder(dir);
    g_free(dir);
    std::string text = entries.dump();
    GError* error = nullptr;
    if (!folderOk || !g_file_set_contents_full(saved.c_str(), text.data(), gssize(text.size()),
                                               G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
      // The tunnel still needs the proxy; switching off will then only set
      // the mode to "none", as when nothing was saved.
      g_message("cannot keep the desktop's proxy settings in %s: %s", saved.c_str(),
                error ? error->message : "the folder is not private");
      if (error) g_error_free(error);
    }
  }
  Store s;
  s.set({kProxy, "mode"}, g_variant_new_string("manual"));
  s.set({kSocks, "host"}, g_variant_new_string(kLocalHost));
  s.set({kSocks, "port"}, g_variant_new_int32(socks));
  s.set({kHttp, "host"}, g_variant_new_string(kLocalHost));
  s.set({kHttp, "port"}, g_variant_new_int32(http));
  s.set({kHttps, "host"}, g_variant_new_string(kLocalHost));
  s.set({kHttps, "port"}, g_variant_new_int32(http));
  const char* ignore[] = {"localhost", "127.0.0.0/8", "::1"};
  s.set({kProxy, "ignore-hosts"}, g_variant_new_strv(ignore, 3));
  s.apply();
}

void DesktopProxy::switchOff() const {
  if (!available()) return;
  bool mine = ours();
  std::optional<nlohmann::json> entries;
  if (hasSaved()) {
    gchar* text = nullptr;
    gsize size = 0;
    if (g_file_get_contents(saved.c_str(), &text, &size, nullptr)) {
      auto doc = nlohmann::json::parse(std::string(text, size), nullptr, false);
      if (doc.is_array()) entries = std::move(doc);
      g_free(text);
    }
  }
  if (mine) {
    Store s;
    if (entries) {
      for (auto& entry : *entries) {
        if (!entry.is_object() || !entry.contains("schema") || !entry.contains("key")) continue;
        if (!entry["schema"].is_string() || !entry["key"].is_string()) continue;
        const Key* k = findKey(entry["schema"].get<std::string>(), entry["key"].get<std::string>());
        if (!k) continue;  // only keys this switch writes
        GVariant* value = nullptr;
        if (entry.contains("value") && entry["value"].is_string()) {
          GVariantType* type = s.typeOf(*k);
          value = g_variant_parse(type, entry["value"].get<std::string>().c_str(), nullptr, nullptr, nullptr);
          g_variant_type_free(type);
          if (value && !s.inRange(*k, value)) {
            g_variant_unref(value);
            value = nullptr;
          }
        }
        s.set(*k, value);
        if (value) g_variant_unref(value);
      }
    } else {
      s.set({kProxy, "mode"}, g_variant_new_string("none"));
    }
    s.apply();
  }
  g_remove(saved.c_str());
}

Task<void> desktopSettingsWritten() {
  // The keyfile backend has written its file already.
  if (keyfileChosen()) co_return;
  co_await onWorker<bool>([] {
    g_settings_sync();
    return true;
  });
}

}  // namespace quorvel
