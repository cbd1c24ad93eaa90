#pragma once
// Writes the person started (send, save, change, delete) belong to the
// application, not to the page they were started on: they run to their end
// whatever happens to the page. The page awaits the write's outcome while it
// exists (progress, result, its failure's sentence); once it has gone (its
// frame was destroyed waiting, or it never waited) a failure's sentence goes
// to whatever shows it for the whole window: the message bar of the page in
// view. A success needs nothing more: the pages read the server again when
// they open.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runtime/listeners.h"
#include "runtime/task.h"

namespace quorvel {

namespace detail {

// What a write and the page that waits for it share.
struct WriteShared {
  std::coroutine_handle<> waiter;
  std::exception_ptr error;
  bool done = false;
  bool taken = false;  // a page took the outcome
  std::string what;
  std::function<std::string(const std::exception&)> sentence;
};

template <class T>
struct WriteState : WriteShared {
  std::optional<T> value;
  T take() {
    taken = true;
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct WriteState<void> : WriteShared {
  void take() {
    taken = true;
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

// The outcome of a write, awaited by the page that started it (at most once).
template <class T>
class Pending {
 public:
  explicit Pending(std::shared_ptr<detail::WriteState<T>> s) : st(std::move(s)) {}

  struct Awaiter {
    std::shared_ptr<detail::WriteState<T>> st;
    // Destroyed while waiting: the page is gone, the write goes on.
    ~Awaiter() {
      if (st) st->waiter = {};
    }
    bool await_ready() const noexcept { return st->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { st->waiter = h; }
    T await_resume() { return st->take(); }
  };
  Awaiter operator co_await() const { return Awaiter{st}; }

 private:
  std::shared_ptr<detail::WriteState<T>> st;
};

class Writes {
 public:
  using Sentence = std::function<std::string(const std::exception&)>;

  Writes();
  ~Writes();
  Writes(const Writes&) = delete;
  Writes& operator=(const Writes&) = delete;

  // Where the sentence of a failure goes when no page took it.
  void setUnseenFailureSink(std::function<void(const std::string& sentence)> sink);

  // Starts `write` now, outside any page's scope. `sentence` turns its
  // failure into what the person reads (the failure's own text by default).
  template <class T>
  Pending<T> start(Task<T> write, std::string what, Sentence sentence = {}) {
    auto st = std::make_shared<detail::WriteState<T>>();
    st->what = std::move(what);
    st->sentence = std::move(sentence);
    launch(run(std::move(write), st), st);
    return Pending<T>(st);
  }

  // Writes started and not yet ended.
  int running() const;

  // Told after each write ended, once its page (if any) had its outcome:
  // a page that shows what writes change reads it again.
  [[nodiscard]] Subscription onEnded(std::function<void()> fn);

  struct Core;

 private:
  template <class T>
  static Task<void> run(Task<T> write, std::shared_ptr<detail::WriteState<T>> st) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(write);
      } else {
        st->value.emplace(co_await std::move(write));
      }
    } catch (...) {
      st->error = std::current_exception();
    }
  }
  void launch(Task<void> runner, std::shared_ptr<detail::WriteShared> st);

  std::shared_ptr<Core> core;
};

}  // namespace quorvel
