#include "kit/data/page_tasks.h"

#include <glib.h>

#include <coroutine>
#include <algorithm>
#include <list>
#include <vector>

#include "runtime/errors.h"

namespace quorvel {

namespace {

// One piece of a page's work: the frame at its root and the scope under it.
struct Piece {
  std::coroutine_handle<> root;
  std::shared_ptr<CancelScope> scope;
};

}  // namespace

struct PageTasks::State {
  std::list<Piece> pieces;
  std::vector<guint> sources;
  // While the pieces are being dropped, they leave the list all at once.
  bool dropping = false;
};

namespace {

// The root frame of a piece: it starts when handed over, frees itself at its
// end and takes itself off the page's list, whichever way it goes (its end,
// or the page dropping it).
struct Root {
  struct promise_type {
    std::shared_ptr<PageTasks::State> owner;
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

Root guarded(Task<void> task, std::string what, std::shared_ptr<CancelScope> scope) {
  try {
    co_await std::move(task);
  } catch (const GioError& e) {
    if (!(e.cancelled() && scope->cancelled())) g_warning("%s failed: %s", what.c_str(), textOf(e).c_str());
  } catch (const std::exception& e) {
    g_warning("%s failed: %s", what.c_str(), textOf(e).c_str());
  } catch (...) {
    g_warning("%s failed", what.c_str());
  }
}

void giveScope(Task<void>& task, std::shared_ptr<CancelScope> scope) {
  auto h = task.release();
  h.promise().scope = std::move(scope);
  task = Task<void>(h);
}

void drop(PageTasks::State& st) {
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

PageTasks::PageTasks() : state(std::make_shared<State>()) {}

PageTasks::~PageTasks() {
  for (guint id : std::exchange(state->sources, {})) g_source_remove(id);
  drop(*state);
}

void PageTasks::run(Task<void> task, std::string what) {
  auto scope = std::make_shared<CancelScope>();
  giveScope(task, scope);
  Root root = guarded(std::move(task), std::move(what), scope);
  state->pieces.push_back(Piece{root.handle, scope});
  root.handle.promise().owner = state;
  root.handle.promise().self = std::prev(state->pieces.end());
  root.handle.resume();
}

void PageTasks::cancelAll() { drop(*state); }

int PageTasks::running() const { return int(state->pieces.size()); }

}  // namespace quorvel

namespace quorvel {

namespace {

struct Timed {
  std::weak_ptr<PageTasks::State> owner;
  std::function<void()> fn;
  bool repeat;
  guint id = 0;
};

gboolean fireTimed(gpointer data) {
  auto* t = static_cast<Timed*>(data);
  auto owner = t->owner.lock();
  if (!owner) return G_SOURCE_REMOVE;
  if (!t->repeat) {
    auto& ids = owner->sources;
    ids.erase(std::remove(ids.begin(), ids.end(), t->id), ids.end());
  }
  // A copy: the call may end the page, and with it this source.
  auto fn = t->fn;
  bool repeat = t->repeat;
  fn();
  return repeat ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

guint addTimed(const std::shared_ptr<PageTasks::State>& st, unsigned ms, std::function<void()> fn, bool repeat) {
  auto* t = new Timed{st, std::move(fn), repeat};
  auto drop = +[](gpointer data) { delete static_cast<Timed*>(data); };
  t->id = ms == 0 ? g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, fireTimed, t, drop)
                  : g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fireTimed, t, drop);
  st->sources.push_back(t->id);
  return t->id;
}

}  // namespace

void PageTasks::after(unsigned ms, std::function<void()> fn) { addTimed(state, ms, std::move(fn), false); }

void PageTasks::every(unsigned ms, std::function<void()> fn) { addTimed(state, ms, std::move(fn), true); }

}  // namespace quorvel
