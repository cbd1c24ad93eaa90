#pragma once
// A private D-Bus session bus (dbus-daemon) for this process, stopped when
// the object goes. Point DBUS_SESSION_BUS_ADDRESS at `address` before
// anything in the process opens the session bus.
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace quorvel::test {

class PrivateBus {
 public:
  PrivateBus() {
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                  &pid, nullptr, &out, nullptr, &error)) {
      reason = error->message;
      g_error_free(error);
      return;
    }
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    close(out);
    address = line;
  }
  ~PrivateBus() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      g_spawn_close_pid(pid);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  GPid pid = 0;
  std::string address;
  std::string reason;
};

}  // namespace quorvel::test
