#pragma once
// Runs two requests at the same time and waits for both; the first failure
// is raised once both have ended. Both run under the awaiting task's cancel
// scope, so a closed tab cancels them.
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/async.h"
#include "runtime/one_shot.h"
#include "runtime/task.h"

namespace quorvel::admin {

template <class A, class B>
Task<std::pair<A, B>> together(Task<A> first, Task<B> second) {
  struct Shared {
    std::optional<A> a;
    std::optional<B> b;
    std::exception_ptr error;
    int left = 2;
    OneShot<bool> done;
    void finish() {
      if (--left == 0) done.set(true);
    }
  };
  auto parent = co_await currentScope();
  auto scope = std::make_shared<CancelScope>(parent);
  auto st = std::make_shared<Shared>();
  auto runA = [](Task<A> t, std::shared_ptr<Shared> st) -> Task<void> {
    try {
      st->a.emplace(co_await std::move(t));
    } catch (...) {
      if (!st->error) st->error = std::current_exception();
    }
    st->finish();
  };
  auto runB = [](Task<B> t, std::shared_ptr<Shared> st) -> Task<void> {
    try {
      st->b.emplace(co_await std::move(t));
    } catch (...) {
      if (!st->error) st->error = std::current_exception();
    }
    st->finish();
  };
  detail::startDetached(runA(std::move(first), st), scope);
  detail::startDetached(runB(std::move(second), st), scope);
  co_await st->done;
  if (st->error) std::rethrow_exception(st->error);
  co_return std::pair<A, B>{std::move(*st->a), std::move(*st->b)};
}

}  // namespace quorvel::admin
