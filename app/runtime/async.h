#pragma once
// Awaitables on the GLib main loop: spawn, sleep, withTimeout and GIO calls.
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/errors.h"
#include "runtime/task.h"

typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;
typedef void (*GAsyncReadyCallback)(GObject*, GAsyncResult*, void*);

namespace quorvel {

// Starts `task` now without waiting for it. A failure is logged with `what`,
// never lost silently. The task runs under its own cancel scope.
void spawn(Task<void> task, std::string what = "background work");
// Starts `task` now; its failure is dropped (error reporting's own sends).
void spawnQuietly(Task<void> task);
// Also called for every failure of spawned work (error reporting hooks in).
void setSpawnFailureHook(std::function<void(const std::string& what, std::exception_ptr failure)> hook);

// Resumes after `ms` milliseconds from the main loop. Cancelling the awaiting
// task's scope ends the wait early with a cancelled GioError. Destroying the
// waiting coroutine's frame drops the timer: nothing resumes it.
struct SleepAwaiter {
  unsigned ms;
  struct State;
  std::shared_ptr<State> state;
  ~SleepAwaiter();
  bool await_ready() noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    start(h, detail::scopeOf(h));
  }
  void await_resume();

 private:
  void start(std::coroutine_handle<> h, std::shared_ptr<CancelScope> scope);
};
inline SleepAwaiter sleep(unsigned ms) { return SleepAwaiter{ms, nullptr}; }

// Resumes from an idle callback: lets everything already queued run first.
inline SleepAwaiter nextTurn() { return SleepAwaiter{0, nullptr}; }

// A GIO asynchronous call. `start` begins the call with the cancellable of the
// awaiting task, the ready callback and its data; the awaiter yields the
// GAsyncResult (valid until the next await) for the matching _finish call.
// When the waiting coroutine's frame is destroyed first, the late ready
// callback resumes nobody (cancel its scope to stop the call itself).
struct GioAwaiter {
  using Start = std::function<void(GCancellable*, GAsyncReadyCallback, void*)>;
  Start startCall;
  struct State;
  std::shared_ptr<State> state;
  ~GioAwaiter();
  bool await_ready() noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    begin(h, detail::scopeOf(h));
  }
  GAsyncResult* await_resume();

 private:
  void begin(std::coroutine_handle<> h, std::shared_ptr<CancelScope> scope);
};
inline GioAwaiter gio(GioAwaiter::Start start) { return GioAwaiter{std::move(start), nullptr}; }

enum class OnTimeout {
  cancel,  // cancel the inner operation's scope
  runOn,   // leave the inner operation running to its own end
};

namespace detail {
// Shared between a withTimeout awaiter and the inner task's runner.
struct RaceState {
  std::coroutine_handle<> waiter;
  std::exception_ptr error;
  bool finished = false;  // inner task ended
  bool resumed = false;   // waiter already resumed
  unsigned timer = 0;
  std::shared_ptr<CancelScope> innerScope;
  std::function<void()> storeNothing;
};
void armTimer(const std::shared_ptr<RaceState>& st, unsigned ms, OnTimeout policy);
void finishRace(const std::shared_ptr<RaceState>& st);
// The waiting frame went away (destroyed while suspended): nobody is resumed
// and the timer goes; the inner operation ends under its cancelled scope.
void abandonRace(RaceState* st);
void startDetached(Task<void> runner, std::shared_ptr<CancelScope> scope);
}  // namespace detail

// Awaits `task` for at most `ms` milliseconds; on expiry raises TimeoutError.
template <class T>
Task<T> withTimeout(unsigned ms, Task<T> task, OnTimeout policy = OnTimeout::cancel) {
  auto parent = co_await currentScope();
  auto st = std::make_shared<detail::RaceState>();
  st->innerScope = std::make_shared<CancelScope>(parent);
  auto result = std::make_shared<std::optional<T>>();
  auto runner = [](Task<T> t, std::shared_ptr<detail::RaceState> st,
                   std::shared_ptr<std::optional<T>> out) -> Task<void> {
    try {
      out->emplace(co_await std::move(t));
    } catch (...) {
      st->error = std::current_exception();
    }
    detail::finishRace(st);
  };
  detail::startDetached(runner(std::move(task), st, result), st->innerScope);
  // Declared after `st`, so it runs first when this frame is destroyed.
  struct Abandon {
    detail::RaceState* st;
    ~Abandon() { detail::abandonRace(st); }
  } abandon{st.get()};
  if (!st->finished) {
    detail::armTimer(st, ms, policy);
    // A plain pointer on purpose: GCC 12 may destroy a co_await operand
    // twice after the timer resumed us, and a second shared_ptr release
    // would free the state under the still-running inner task. `st` keeps
    // it alive here.
    struct Wait {
      detail::RaceState* st;
      bool await_ready() noexcept { return st->finished; }
      void await_suspend(std::coroutine_handle<> h) noexcept { st->waiter = h; }
      void await_resume() noexcept {}
    };
    co_await Wait{st.get()};
  }
  if (!st->finished) throw TimeoutError();
  if (st->error) std::rethrow_exception(st->error);
  co_return std::move(**result);
}

template <>
Task<void> withTimeout(unsigned ms, Task<void> task, OnTimeout policy);

}  // namespace quorvel
