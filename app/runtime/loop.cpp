/*
 * Bridges work into GLib's default main context. postToLoop boxes a function on the heap for a
 * one-shot idle callback whose destroy notifier frees it. runUntilDone iterates the context itself
 * until a wrapping task marks its end or an optional timeout flag is set.
 */
#include "runtime/loop.h"

#include <glib.h>

#include <exception>

#include "runtime/broadcast.h"

namespace quorvel {

void postToLoop(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace detail {
void postToLoop(std::function<void()> fn) { quorvel::postToLoop(std::move(fn)); }
}  // namespace detail

bool runUntilDone(Task<void> task, unsigned limitMs) {
  bool done = false;
  bool expired = false;
  std::exception_ptr error;
  auto wrapper = [](Task<void> t, bool* done, std::exception_ptr* error) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      *error = std::current_exception();
    }
    *done = true;
  };
  auto outer = wrapper(std::move(task), &done, &error);
  auto h = outer.release();
  guint limit = 0;
  if (limitMs > 0) {
    limit = g_timeout_add(
        limitMs,
        +[](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &expired);
  }
  // Starts the task: one that ends before its first suspension has already set done, so the loop
  // below never blocks.
  h.resume();
  while (!done && !expired) g_main_context_iteration(nullptr, TRUE);
  // A timeout that fired has already removed itself by returning G_SOURCE_REMOVE, so only a
  // pending one is removed here.
  if (limit && !expired) g_source_remove(limit);
  // A task still waiting keeps its frame: a pending callback may point into it.
  if (!done) return false;
  h.destroy();
  if (error) std::rethrow_exception(error);
  return true;
}

}  // namespace quorvel
