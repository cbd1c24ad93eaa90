#pragma once
// Coroutine tasks on the GLib main loop.
//
// A Task is lazy: it starts when it is awaited (or handed to spawn) and resumes
// its awaiter when it ends. Every task carries a CancelScope inherited from the
// task that awaits it; GIO calls made inside pass the scope's GCancellable, so
// cancelling a scope (withTimeout does) stops the GIO work underneath.
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/cancel_scope.h"

namespace quorvel {

template <class T>
class Task;

namespace detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  std::shared_ptr<CancelScope> scope;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

// Cancel scope of the coroutine behind a handle whose promise derives from
// PromiseBase; other coroutine types have none.
template <class P>
std::shared_ptr<CancelScope> scopeOf(std::coroutine_handle<P> h) {
  if constexpr (std::is_base_of_v<PromiseBase, P>) {
    return h.promise().scope;
  } else {
    return nullptr;
  }
}

// The result slot of a task's promise: a value, or nothing for Task<void>.
template <class T>
struct ValuePromise : PromiseBase {
  std::optional<T> value;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct ValuePromise<void> : PromiseBase {
  void return_void() {}
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::ValuePromise<T> {
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle(h) {}
  Task(Task&& o) noexcept : handle(std::exchange(o.handle, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      handle = std::exchange(o.handle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return bool(handle); }

  struct Awaiter {
    Handle h;
    bool await_ready() noexcept { return h.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
      h.promise().continuation = awaiting;
      if (!h.promise().scope) h.promise().scope = detail::scopeOf(awaiting);
      return h;
    }
    T await_resume() { return h.promise().take(); }
  };
  Awaiter operator co_await() && noexcept { return Awaiter{handle}; }

  // Used by spawn and the runtime's helpers.
  Handle release() { return std::exchange(handle, {}); }

 private:
  void reset() {
    if (handle) handle.destroy();
    handle = {};
  }
  Handle handle;
};

// An already completed task (the initial tail of a serial chain, say).
Task<void> completed();

// Awaitable that yields the cancel scope of the awaiting task (never null: a
// task without one gets a fresh scope here).
struct CurrentScope {
  std::shared_ptr<CancelScope> scope;
  bool await_ready() noexcept { return false; }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> h) noexcept {
    if constexpr (std::is_base_of_v<detail::PromiseBase, P>) {
      if (!h.promise().scope) h.promise().scope = std::make_shared<CancelScope>();
      scope = h.promise().scope;
    } else {
      scope = std::make_shared<CancelScope>();
    }
    return false;
  }
  std::shared_ptr<CancelScope> await_resume() noexcept { return scope; }
};
inline CurrentScope currentScope() { return {}; }

}  // namespace quorvel
