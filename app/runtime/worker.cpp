#include "runtime/worker.h"

#include <gio/gio.h>

namespace quorvel::detail {

void runOnWorker(std::function<void()> job, GCancellable* cancellable, GAsyncReadyCallback ready, void* data) {
  GTask* task = g_task_new(nullptr, cancellable, ready, data);
  g_task_set_task_data(task, new std::function<void()>(std::move(job)),
                       [](gpointer j) { delete static_cast<std::function<void()>*>(j); });
  // Cancelling does not cut the work short: the awaiter decides what its
  // result is worth.
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer j, GCancellable*) {
    (*static_cast<std::function<void()>*>(j))();
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace quorvel::detail
