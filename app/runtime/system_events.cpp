/*
 * Tells listeners when the network comes and goes, using GIO's default network monitor, and when
 * the machine is about to sleep or has woken, using logind's PrepareForSleep signal on the system
 * bus. The bus connection arrives asynchronously; until then, or when there is none, sleep events
 * are not heard and the note function is told. A cancellable, cancelled by the destructor, tells
 * the bus callback whether the object still exists.
 */
#include "runtime/system_events.h"

#include <gio/gio.h>

namespace quorvel {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// The bus call may answer after we are gone: the cancellable tells.
struct BusRequest {
  SystemEvents* self;
  GCancellable* cancellable;
};

}  // namespace

SystemEvents::SystemEvents(std::function<void(const std::string&)> noteFn) : note(std::move(noteFn)) {
  monitor = g_network_monitor_get_default();
  // Read once here, so `available` is right before the first change signal.
  available = g_network_monitor_get_network_available(monitor);
  networkHandler = g_signal_connect(monitor, "network-changed",
                                    G_CALLBACK(+[](GNetworkMonitor*, gboolean nowAvailable, gpointer self) {
                                      static_cast<SystemEvents*>(self)->hearNetwork(nowAvailable);
                                    }),
                                    this);

  cancellable = g_cancellable_new();
  // The request holds its own reference to the cancellable, so the callback can still ask it after
  // the destructor has dropped its own.
  auto* request = new BusRequest{this, G_CANCELLABLE(g_object_ref(cancellable))};
  g_bus_get(
      G_BUS_TYPE_SYSTEM, cancellable,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<BusRequest*>(data);
        GError* error = nullptr;
        GDBusConnection* connection = g_bus_get_finish(result, &error);
        // Checked before `self` is used: when cancelled, the object may already be destroyed.
        const bool gone = g_cancellable_is_cancelled(request->cancellable);
        SystemEvents* self = request->self;
        g_object_unref(request->cancellable);
        delete request;
        if (gone) {
          if (connection) g_object_unref(connection);
          if (error) g_error_free(error);
          return;
        }
        if (!connection) {
          if (self->note) self->note("системной шины нет — сон и пробуждение не слышу");
          g_error_free(error);
          return;
        }
        // Set only here; the destructor unsubscribes and releases only when it is set.
        self->bus = connection;
        // logind may come later or never; the match waits for it either way.
        self->sleepSubscription = g_dbus_connection_signal_subscribe(
            connection, kLogind, kLogindManager, "PrepareForSleep", kLogindPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer me) {
              // A signal whose arguments are not one boolean is ignored. logind sends true before
              // sleep and false after waking.
              if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
              gboolean sleeping = FALSE;
              g_variant_get(parameters, "(b)", &sleeping);
              static_cast<SystemEvents*>(me)->hearSleep(sleeping);
            },
            self, nullptr);
      },
      request);
}

SystemEvents::~SystemEvents() {
  // Cancelled first, so a pending bus callback sees it and leaves this object alone.
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  if (bus) {
    g_dbus_connection_signal_unsubscribe(bus, sleepSubscription);
    g_object_unref(bus);
  }
  // The monitor is GIO's process-wide one: only our handler goes.
  g_signal_handler_disconnect(monitor, networkHandler);
}

void SystemEvents::hearSleep(bool sleeping) { sleepListeners.call(sleeping); }

void SystemEvents::hearNetwork(bool nowAvailable) {
  // Stored before the listeners run, so `available` already holds the new value when they are
  // called.
  available = nowAvailable;
  networkListeners.call(nowAvailable);
}

}  // namespace quorvel
