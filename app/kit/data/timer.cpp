#include "kit/data/timer.h"

#include <glib.h>

#include <utility>

namespace quorvel {

void Timer::start(unsigned ms, std::function<void()> fn) {
  stop();
  action = std::move(fn);
  source = g_timeout_add(
      ms,
      +[](gpointer self) -> gboolean {
        auto* t = static_cast<Timer*>(self);
        t->source = 0;
        // The call may restart or destroy the timer: it runs on a copy.
        auto fn = std::exchange(t->action, {});
        fn();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Timer::stop() {
  if (source) g_source_remove(source);
  source = 0;
  action = nullptr;
}

}  // namespace quorvel
