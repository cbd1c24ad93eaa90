/*
 * Runs coroutine tasks on the GLib main loop. spawn and spawnQuietly give each task a fresh
 * CancelScope and drive it from a self-freeing Detached coroutine, which logs or drops its
 * failure. SleepAwaiter and GioAwaiter keep their data in a shared State that GLib callbacks hold
 * by shared_ptr, or by weak_ptr for the cancel signal, so a callback that comes after the awaiter
 * is gone finds the handle empty or done and resumes nobody. The withTimeout helpers share a
 * RaceState between the waiting frame, the inner runner and the timer; the resumed flag lets at
 * most one of them resume the waiter.
 */
#include "runtime/async.h"
#include "runtime/spawn_failures.h"
#include "runtime/text.h"

#include <gio/gio.h>

#include <variant>

namespace quorvel {

namespace {

// A coroutine that starts at once and frees itself at its end.
struct Detached {
  // suspend_never at both ends makes the coroutine run at once up to its first await and free its
  // own frame after returning. An exception that escapes terminates, so runLogged and runQuiet
  // must catch everything.
  struct promise_type {
    Detached get_return_object() { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

// A function-local static, so the hook exists before any spawn; every caller skips it while it is
// empty.
std::function<void(const std::string&, std::exception_ptr)>& failureHook() {
  static std::function<void(const std::string&, std::exception_ptr)> hook;
  return hook;
}

// The task and `what` are taken by value so they live on in the coroutine frame after spawn
// returns.
Detached runLogged(Task<void> task, std::string what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    g_warning("%s failed: %s", what.c_str(), withoutControls(textOf(e)).c_str());
    // The hook runs after the warning, with the same exception still current.
    if (failureHook()) failureHook()(what, std::current_exception());
  } catch (...) {
    g_warning("%s failed", what.c_str());
    if (failureHook()) failureHook()(what, std::current_exception());
  }
}

Detached runQuiet(Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// The scope lives in the promise, so the handle is released, given the scope and wrapped again
// into the same Task.
void giveScope(Task<void>& task, std::shared_ptr<CancelScope> scope) {
  auto h = task.release();
  h.promise().scope = std::move(scope);
  task = Task<void>(h);
}

}  // namespace

// Each spawned task gets a root scope with no parent; only a cancel on that scope stops it.
void spawn(Task<void> task, std::string what) {
  giveScope(task, std::make_shared<CancelScope>());
  runLogged(std::move(task), std::move(what));
}

void spawnQuietly(Task<void> task) {
  giveScope(task, std::make_shared<CancelScope>());
  runQuiet(std::move(task));
}

// Feeds the hook without logging, for failures that are caught rather than escaping a spawned
// task.
void reportSpawnFailure(const std::string& what, std::exception_ptr failure) {
  if (failureHook()) failureHook()(what, std::move(failure));
}

void setSpawnFailureHook(std::function<void(const std::string&, std::exception_ptr)> hook) {
  failureHook() = std::move(hook);
}

Task<void> completed() { co_return; }

// ---- sleep ----

struct SleepAwaiter::State {
  std::coroutine_handle<> h;
  // GLib source id of the pending timeout or idle; 0 once it has fired or been removed.
  guint source = 0;
  // Handler id on the scope's "cancelled" signal; 0 when not connected.
  gulong cancelHandler = 0;
  std::shared_ptr<CancelScope> scope;
  bool cancelled = false;
  // Guards finishSleep and the destructor so the coroutine is resumed or dropped only once.
  bool done = false;
};

namespace {
void finishSleep(const std::shared_ptr<SleepAwaiter::State>& st) {
  if (st->done) return;
  st->done = true;
  if (st->scope && st->cancelHandler) {
    // Disconnecting from inside the cancelled handler would deadlock, so it
    // happens from the main loop, where this always runs.
    g_signal_handler_disconnect(st->scope->cancellable(), st->cancelHandler);
    st->cancelHandler = 0;
  }
  st->h.resume();
}
}  // namespace

// A timer or idle source always resumes the coroutine; a cancel only replaces that source with an
// idle one, so resumption always comes from the main loop.
void SleepAwaiter::start(std::coroutine_handle<> h, std::shared_ptr<CancelScope> scope) {
  state = std::make_shared<State>();
  state->h = h;
  state->scope = std::move(scope);
  // The heap shared_ptr belongs to the GLib source, and `drop` deletes it when the source fires or
  // is removed, so State outlives the awaiter while a callback is pending.
  auto* keep = new std::shared_ptr<State>(state);
  auto fire = +[](gpointer data) -> gboolean {
    auto st = *static_cast<std::shared_ptr<State>*>(data);
    st->source = 0;
    finishSleep(st);
    return G_SOURCE_REMOVE;
  };
  auto drop = +[](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); };
  // ms 0 (nextTurn) uses an idle source; sleep(250) uses a 250 ms timeout.
  state->source = ms == 0 ? g_idle_add_full(G_PRIORITY_DEFAULT, fire, keep, drop)
                          : g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fire, keep, drop);
  if (state->scope) {
    // The scope is already cancelled, so no handler is connected: the sleep runs its full length
    // and await_resume then throws.
    if (state->scope->cancelled()) {
      state->cancelled = true;
      return;  // the timer still resumes us; await_resume raises
    }
    // A weak_ptr, so the signal connection does not keep State alive; the closure's destroy notify
    // deletes it on disconnect.
    auto* weak = new std::weak_ptr<State>(state);
    state->cancelHandler = g_signal_connect_data(
        state->scope->cancellable(), "cancelled",
        G_CALLBACK(+[](GCancellable*, gpointer data) {
          auto st = static_cast<std::weak_ptr<State>*>(data)->lock();
          if (!st || st->done || st->cancelled) return;
          st->cancelled = true;
          // Resume from the loop, not from inside g_cancellable_cancel.
          if (st->source) g_source_remove(st->source);
          auto* again = new std::shared_ptr<State>(st);
          st->source = g_idle_add_full(
              G_PRIORITY_DEFAULT,
              +[](gpointer d) -> gboolean {
                auto s = *static_cast<std::shared_ptr<State>*>(d);
                s->source = 0;
                finishSleep(s);
                return G_SOURCE_REMOVE;
              },
              again, +[](gpointer d) { delete static_cast<std::shared_ptr<State>*>(d); });
        }),
        weak, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); },
        GConnectFlags(0));
  }
}

SleepAwaiter::~SleepAwaiter() {
  // A finished sleep or one never started owns nothing to undo.
  if (!state || state->done) return;
  // The waiting frame is being destroyed while suspended here.
  state->done = true;
  // The handle is cleared first so nothing left can resume the frame being destroyed.
  state->h = {};
  if (state->source) g_source_remove(state->source);
  state->source = 0;
  if (state->scope && state->cancelHandler) g_signal_handler_disconnect(state->scope->cancellable(), state->cancelHandler);
  state->cancelHandler = 0;
}

void SleepAwaiter::await_resume() {
  // A cancelled sleep ends with the same GIO cancelled error that GIO calls raise, so callers can
  // treat both alike.
  if (state && state->cancelled) throw GioError(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
}

// ---- GIO calls ----

struct GioAwaiter::State {
  std::coroutine_handle<> h;
  GAsyncResult* result = nullptr;
  std::shared_ptr<CancelScope> scope;
  ~State() {
    if (result) g_object_unref(result);
  }
};

void GioAwaiter::begin(std::coroutine_handle<> h, std::shared_ptr<CancelScope> scope) {
  state = std::make_shared<State>();
  state->h = h;
  // A call with no task scope still gets a cancellable, from a scope of its own.
  state->scope = scope ? std::move(scope) : std::make_shared<CancelScope>();
  auto* keep = new std::shared_ptr<State>(state);
  // GIO calls the ready callback exactly once, cancelled or not.
  startCall(
      state->scope->cancellable(),
      +[](GObject*, GAsyncResult* res, gpointer data) {
        // The unique_ptr frees the heap shared_ptr on every path, the early return included.
        std::unique_ptr<std::shared_ptr<State>> st(static_cast<std::shared_ptr<State>*>(data));
        if (!(*st)->h) return;  // the waiting frame is gone
        (*st)->result = G_ASYNC_RESULT(g_object_ref(res));
        // The handle is cleared before resuming, so a second resume cannot happen.
        std::exchange((*st)->h, {}).resume();
      },
      keep);
}

GioAwaiter::~GioAwaiter() {
  // Only the handle is cleared; GIO's later ready callback still frees its reference to State.
  if (state) state->h = {};
}

// State holds the reference on the result, so it stays valid while the awaiter does.
GAsyncResult* GioAwaiter::await_resume() { return state->result; }

// ---- withTimeout ----

namespace detail {

// The runner stores its own failure in RaceState, so dropping what escapes loses nothing.
void startDetached(Task<void> runner, std::shared_ptr<CancelScope> scope) {
  giveScope(runner, std::move(scope));
  runQuiet(std::move(runner));
}

// The inner task ended; the timer goes, and the waiter is resumed unless the timer already did it.
void finishRace(const std::shared_ptr<RaceState>& st) {
  st->finished = true;
  if (st->timer) {
    g_source_remove(st->timer);
    st->timer = 0;
  }
  if (st->waiter && !st->resumed) {
    st->resumed = true;
    auto h = std::exchange(st->waiter, {});
    h.resume();
  }
}

// Sets resumed so that neither finishRace nor a timer still due touches the destroyed waiter.
void abandonRace(RaceState* st) {
  st->waiter = {};
  st->resumed = true;
  if (st->timer) {
    g_source_remove(st->timer);
    st->timer = 0;
  }
}

void armTimer(const std::shared_ptr<RaceState>& st, unsigned ms, OnTimeout policy) {
  // Arm holds a shared_ptr, so RaceState lives as long as the timer source.
  struct Arm {
    std::shared_ptr<RaceState> st;
    OnTimeout policy;
  };
  st->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      +[](gpointer data) -> gboolean {
        auto* arm = static_cast<Arm*>(data);
        auto st = arm->st;
        // Cleared first so finishRace and abandonRace do not remove the source that is firing.
        st->timer = 0;
        if (!st->finished && !st->resumed) {
          st->resumed = true;
          // With runOn the inner task keeps going; its later finishRace finds resumed set and
          // resumes nobody. Either way the waiter sees finished false and throws TimeoutError.
          if (arm->policy == OnTimeout::cancel) st->innerScope->cancel();
          auto h = std::exchange(st->waiter, {});
          if (h) h.resume();
        }
        return G_SOURCE_REMOVE;
      },
      new Arm{st, policy}, +[](gpointer data) { delete static_cast<Arm*>(data); });
}

}  // namespace detail

// Task<void> has no value for the generic template's optional to hold, so the task is wrapped to
// yield a monostate.
template <>
Task<void> withTimeout(unsigned ms, Task<void> task, OnTimeout policy) {
  auto asValue = [](Task<void> t) -> Task<std::monostate> {
    co_await std::move(t);
    co_return std::monostate{};
  };
  co_await withTimeout(ms, asValue(std::move(task)), policy);
}

}  // namespace quorvel
