#pragma once
// Work that would hold the main loop up for long (reading a large answer)
// done on a worker thread; the awaiting task resumes with its result on the
// main loop.
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "runtime/async.h"
#include "runtime/task.h"

namespace quorvel {

namespace detail {
// Runs `job` on a thread of GLib's pool; `ready` comes on the calling
// thread's main context once it has ended.
void runOnWorker(std::function<void()> job, GCancellable* cancellable, GAsyncReadyCallback ready, void* data);
}  // namespace detail

// Runs `work` on a worker thread. It may use only what it holds (its
// captures, by value) and nothing the main thread changes meanwhile. What it
// returns or throws comes back to the awaiter. When the awaiting frame is
// gone first, the work still runs to its end and its result is dropped.
template <class T>
Task<T> onWorker(std::function<T()> work) {
  struct Slot {
    std::function<T()> work;
    std::optional<T> value;
    std::exception_ptr error;
  };
  auto slot = std::make_shared<Slot>();
  slot->work = std::move(work);
  GioAwaiter::Start start = [slot](GCancellable* c, GAsyncReadyCallback ready, void* data) {
    detail::runOnWorker(
        [slot] {
          try {
            slot->value.emplace(slot->work());
          } catch (...) {
            slot->error = std::current_exception();
          }
          // What the work held goes with the worker, not the main loop.
          slot->work = nullptr;
        },
        c, ready, data);
  };
  co_await gio(std::move(start));
  if (slot->error) std::rethrow_exception(slot->error);
  co_return std::move(*slot->value);
}

}  // namespace quorvel
