#include "runtime/change_notifier.h"

#include <glib.h>

namespace quorvel {

namespace {
// Below GTK's redraw (G_PRIORITY_HIGH_IDLE + 20): the rebuild lands in the
// frame that follows it, and events of default priority are all handled first.
constexpr int kPriority = G_PRIORITY_HIGH_IDLE + 10;
}  // namespace

struct CoalescedListening::State {
  std::function<void()> fn;
  Subscription sub;
  guint source = 0;
  gint64 lastCall = 0;  // monotonic µs; 0 = never

  ~State() {
    if (source) g_source_remove(source);
  }

  static gboolean fire(gpointer data) {
    auto* self = static_cast<State*>(data);
    self->source = 0;
    self->lastCall = g_get_monotonic_time();
    auto fn = self->fn;  // the call may drop this listener
    fn();
    return G_SOURCE_REMOVE;
  }

  void changed() {
    if (source) return;
    const gint64 since = lastCall ? (g_get_monotonic_time() - lastCall) / 1000 : gint64(kIntervalMs);
    if (since >= gint64(kIntervalMs))
      source = g_idle_add_full(kPriority, &State::fire, this, nullptr);
    else
      source = g_timeout_add_full(kPriority, guint(gint64(kIntervalMs) - since), &State::fire, this, nullptr);
  }
};

CoalescedListening::CoalescedListening(ChangeNotifier& notifier, std::function<void()> fn)
    : state(std::make_unique<State>()) {
  state->fn = std::move(fn);
  State* s = state.get();
  state->sub = notifier.addListener([s] { s->changed(); });
}

CoalescedListening::CoalescedListening() = default;
CoalescedListening::CoalescedListening(CoalescedListening&&) noexcept = default;

CoalescedListening& CoalescedListening::operator=(CoalescedListening&& other) noexcept {
  if (this != &other) {
    cancel();
    state = std::move(other.state);
  }
  return *this;
}

CoalescedListening::~CoalescedListening() { cancel(); }

void CoalescedListening::cancel() {
  if (!state) return;
  state->sub.cancel();
  // A call in progress holds its own copy of the function.
  state.reset();
}

bool CoalescedListening::active() const { return state && state->sub.active(); }

}  // namespace quorvel
