/*
 * Keeps the sign-in token in the Secret Service when one is running, or else in the preference
 * store, and caches it in memory. keyring() probes the session bus once and remembers the answer;
 * the coroutine helpers wrap libsecret's asynchronous store, lookup and clear. load() and reload()
 * fill the cache asynchronously, and get() reads synchronously when nothing was loaded yet. set()
 * and clear() count themselves in `changes`, so reads still in flight drop what they found. A
 * Liveness token lets each coroutine notice after an await that the store was destroyed.
 */
#include "api/token_store.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>

#include "runtime/async.h"
#include "runtime/pref_store.h"

namespace quorvel {

namespace {

constexpr const char* kTokenKey = "auth_token";
constexpr int kBusProbeMs = 1000;
constexpr unsigned kKeyringWriteMs = 5000;

const SecretSchema* schema() {
  // Items are marked by one string attribute, "kind", set to "auth_token"; the null-named entry
  // ends the attribute list.
  static const SecretSchema s = {
      "net.quorvel.Client", SECRET_SCHEMA_NONE, {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}}};
  return &s;
}

// True when a Secret Service is already running on the session bus. Nothing is
// started on demand, and the probe is bounded, so a machine without one never
// waits at start-up.
bool secretServiceRunning() {
  // Only the exact value "1" turns the keyring off; any other value still probes.
  const char* off = std::getenv("QUORVEL_NO_KEYRING");
  if (off && std::strcmp(off, "1") == 0) return false;
  GError* error = nullptr;
  // Without a session bus address there is no bus to ask.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    g_clear_error(&error);
    return false;
  }
  g_free(address);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // NameHasOwner asks whether the secrets name is taken now; NO_AUTO_START keeps the bus from
  // launching a service, and the call gives up after kBusProbeMs.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kBusProbeMs, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

Task<bool> keyringStore(std::string token) {
  // `token` is a by-value coroutine parameter, so it lives in the coroutine frame until the store
  // call completes.
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, "Quorvel sign-in", token.c_str(), c, cb, d, "kind",
                          "auth_token", nullptr);
  });
  GError* error = nullptr;
  // The error is only cleared; failure shows up as false.
  bool ok = secret_password_store_finish(res, &error);
  g_clear_error(&error);
  co_return ok;
}

// The kept token, or nothing when the keyring holds none or fails.
Task<std::optional<std::string>> keyringLookup() {
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    secret_password_lookup(schema(), c, cb, d, "kind", "auth_token", nullptr);
  });
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(res, &error);
  g_clear_error(&error);
  if (!secret) co_return std::nullopt;
  std::string token(secret);
  secret_password_free(secret);
  co_return token;
}

Task<bool> keyringClear() {
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    secret_password_clear(schema(), c, cb, d, "kind", "auth_token", nullptr);
  });
  GError* error = nullptr;
  bool ok = secret_password_clear_finish(res, &error);
  g_clear_error(&error);
  co_return ok;
}

}  // namespace

TokenStore::TokenStore(PrefStore& p) : prefs(p) {}

bool TokenStore::keyring() const {
  // Probed on first use and kept for the store's whole life, even if a service starts later.
  if (!keyringUsable) keyringUsable = secretServiceRunning();
  return *keyringUsable;
}

Task<void> TokenStore::load() {
  if (loaded) co_return;
  AliveToken alive = liveness.token();
  std::optional<std::string> found;
  if (keyring()) found = co_await keyringLookup();
  // A set() or clear() that ran meanwhile knows better.
  if (!alive || loaded) co_return;
  // A keyring miss falls back to the preferences, so a token written there while no keyring
  // answered is still found.
  cached = found ? found : fromPrefs();
  loaded = true;
}

Task<void> TokenStore::reload() {
  AliveToken alive = liveness.token();
  // reload() runs even when the cache is already loaded, so it compares the count of set() and
  // clear() calls instead of `loaded`.
  int before = changes;
  std::optional<std::string> found;
  if (keyring()) found = co_await keyringLookup();
  if (!alive || changes != before) co_return;
  cached = found ? found : fromPrefs();
  loaded = true;
}

std::optional<std::string> TokenStore::fromPrefs() const {
  try {
    return prefs.getString(kTokenKey);
  } catch (const std::exception&) {
    return std::nullopt;  // a value of another type is no token
  }
}

std::optional<std::string> TokenStore::get() const {
  if (loaded) return cached;
  // Marked loaded before reading, so a failed read is not tried again; this lookup blocks until
  // the keyring answers.
  loaded = true;
  if (keyring()) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "kind", "auth_token", nullptr);
    if (secret) {
      cached = std::string(secret);
      secret_password_free(secret);
      return cached;
    }
    g_clear_error(&error);
  }
  cached = fromPrefs();
  return cached;
}

Task<void> TokenStore::set(std::string token) {
  ++changes;
  bool kept = false;
  if (keyring()) {
    AliveToken alive = liveness.token();
    try {
      // A timeout or a thrown error both count as not kept, so the token goes to the preferences
      // instead.
      kept = co_await withTimeout(kKeyringWriteMs, keyringStore(token));
    } catch (const std::exception&) {
      kept = false;
    }
    // Thrown before the preferences or any member of the destroyed store is touched.
    if (!alive) throw GioError::cancellation("the token store is gone");
  }
  if (kept) {
    // Once the keyring holds the token, any plain copy in the preferences is removed.
    prefs.remove(kTokenKey);
  } else {
    prefs.setString(kTokenKey, token);
  }
  cached = std::move(token);
  loaded = true;
}

Task<void> TokenStore::clear() {
  ++changes;
  // Memory and preferences are cleared before the await, so get() already answers none while the
  // keyring call runs.
  cached.reset();
  loaded = true;
  prefs.remove(kTokenKey);
  if (keyring()) {
    try {
      co_await withTimeout(kKeyringWriteMs, keyringClear());
    } catch (const std::exception&) {
      // The local copy is gone; a keyring that does not answer keeps nothing
      // we read again this run.
    }
  }
}

}  // namespace quorvel
