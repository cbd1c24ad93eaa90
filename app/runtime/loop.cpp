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

void runUntilDone(Task<void> task) {
  bool done = false;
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
  h.resume();
  while (!done) g_main_context_iteration(nullptr, TRUE);
  h.destroy();
  if (error) std::rethrow_exception(error);
}

}  // namespace quorvel
