#include "runtime/owned_work.h"

#include <glib.h>

#include <coroutine>
#include <list>

#include "runtime/spawn_failures.h"
#include "runtime/cancel_scope.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace quorvel {

namespace {

// One piece of work: the frame at its root and the scope under it.
struct Piece {
  std::coroutine_handle<> root;
  std::shared_ptr<CancelScope> scope;
};

}  // namespace

struct OwnedWork::State {
  Failures failures = Failures::logged;
  std::list<Piece> pieces;
  // While the pieces are being dropped, they leave the list all at once.
  bool dropping = false;
};

namespace {

// The root frame of a piece: it starts when handed over, frees itself at its
// end and takes itself off the owner's list, whichever way it goes (its end,
// or the owner dropping it).
struct Root {
  struct promise_type {
    std::shared_ptr<OwnedWork::State> owner;
    std::list<Piece>::iterator self;
    Root get_return_object() { return Root{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() noexcept {}
    ~promise_type() {
      if (owner && !owner->dropping) owner->pieces.erase(self);
    }
  };
  std::coroutine_handle<promise_type> handle;
};

void failed(const std::string& what, OwnedWork::Failures failures) {
  auto failure = std::current_exception();
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    g_warning("%s failed: %s", what.c_str(), withoutControls(textOf(e)).c_str());
  } catch (...) {
    g_warning("%s failed", what.c_str());
  }
  if (failures == OwnedWork::Failures::reported) reportSpawnFailure(what, failure);
}

Root guarded(Task<void> task, std::string what, std::shared_ptr<CancelScope> scope, OwnedWork::Failures failures) {
  try {
    co_await std::move(task);
  } catch (const GioError& e) {
    if (!(e.cancelled() && scope->cancelled())) failed(what, failures);
  } catch (...) {
    failed(what, failures);
  }
}

void giveScope(Task<void>& task, std::shared_ptr<CancelScope> scope) {
  auto h = task.release();
  h.promise().scope = std::move(scope);
  task = Task<void>(h);
}

void drop(OwnedWork::State& st) {
  st.dropping = true;
  auto pieces = std::move(st.pieces);
  st.pieces.clear();
  // Frames first: the requests' late answers then find nobody to resume,
  // even when a cancellation answers at once.
  for (auto& p : pieces) p.root.destroy();
  for (auto& p : pieces) p.scope->cancel();
  st.dropping = false;
}

}  // namespace

OwnedWork::OwnedWork(Failures failures) : state(std::make_shared<State>()) { state->failures = failures; }

OwnedWork::~OwnedWork() { drop(*state); }

void OwnedWork::run(Task<void> task, std::string what) {
  auto scope = std::make_shared<CancelScope>();
  giveScope(task, scope);
  Root root = guarded(std::move(task), std::move(what), scope, state->failures);
  state->pieces.push_back(Piece{root.handle, scope});
  root.handle.promise().owner = state;
  root.handle.promise().self = std::prev(state->pieces.end());
  root.handle.resume();
}

void OwnedWork::cancelAll() { drop(*state); }

int OwnedWork::running() const { return int(state->pieces.size()); }

}  // namespace quorvel
