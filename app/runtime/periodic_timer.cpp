#include "runtime/periodic_timer.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace quorvel {

PeriodicTimer::PeriodicTimer(unsigned intervalMs, std::function<void()> fn) : tick(std::move(fn)) {
  fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) {
    // No such clock here: GLib's timer, which at least never runs twice.
    source = g_timeout_add(
        intervalMs,
        +[](gpointer self) -> gboolean {
          static_cast<PeriodicTimer*>(self)->tick();
          return G_SOURCE_CONTINUE;
        },
        this);
    return;
  }
  itimerspec every{};
  every.it_interval.tv_sec = intervalMs / 1000;
  every.it_interval.tv_nsec = long(intervalMs % 1000) * 1000000;
  every.it_value = every.it_interval;
  timerfd_settime(fd, 0, &every, nullptr);
  source = g_unix_fd_add(
      fd, G_IO_IN,
      +[](gint timer, GIOCondition, gpointer self) -> gboolean {
        // The count of expirations is read only to reset it: missed ticks
        // collapse into this one.
        std::uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) != sizeof expirations) return G_SOURCE_CONTINUE;
        static_cast<PeriodicTimer*>(self)->tick();
        return G_SOURCE_CONTINUE;
      },
      this);
}

PeriodicTimer::~PeriodicTimer() {
  if (source) g_source_remove(source);
  if (fd >= 0) close(fd);
}

}  // namespace quorvel
