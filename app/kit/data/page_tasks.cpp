/*
 * Keeps a page's GLib timers. after and every add a timeout source, or an idle source for 0 ms,
 * and list its id in the shared State; the destructor removes each id still listed. Each source
 * holds a heap Timed record with a weak pointer to that State, deleted by GLib's destroy notify,
 * so a source that fires after the State is gone removes itself without calling its function.
 */
#include "kit/data/page_tasks.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

struct PageTasks::State {
  std::vector<guint> sources;
};

PageTasks::PageTasks() : state(std::make_shared<State>()) {}

PageTasks::~PageTasks() {
  for (guint id : std::exchange(state->sources, {})) g_source_remove(id);
}

namespace {

struct Timed {
  std::weak_ptr<PageTasks::State> owner;
  std::function<void()> fn;
  bool repeat;
  guint id = 0;
};

gboolean fireTimed(gpointer data) {
  auto* t = static_cast<Timed*>(data);
  auto owner = t->owner.lock();
  if (!owner) return G_SOURCE_REMOVE;
  if (!t->repeat) {
    auto& ids = owner->sources;
    // A one-shot source drops its id before running, so the destructor never removes an id that
    // GLib has already freed.
    ids.erase(std::remove(ids.begin(), ids.end(), t->id), ids.end());
  }
  // A copy: the call may end the page, and with it this source.
  auto fn = t->fn;
  bool repeat = t->repeat;
  fn();
  return repeat ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

guint addTimed(const std::shared_ptr<PageTasks::State>& st, unsigned ms, std::function<void()> fn, bool repeat) {
  auto* t = new Timed{st, std::move(fn), repeat};
  auto drop = +[](gpointer data) { delete static_cast<Timed*>(data); };
  t->id = ms == 0 ? g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, fireTimed, t, drop)
                  : g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fireTimed, t, drop);
  st->sources.push_back(t->id);
  return t->id;
}

}  // namespace

void PageTasks::after(unsigned ms, std::function<void()> fn) { addTimed(state, ms, std::move(fn), false); }

void PageTasks::every(unsigned ms, std::function<void()> fn) { addTimed(state, ms, std::move(fn), true); }

}  // namespace quorvel
