#include "kit/data/page_tasks.h"

#include <glib.h>

#include "runtime/async.h"
#include "runtime/errors.h"

namespace quorvel {

namespace {

Task<void> guarded(Task<void> task, std::string what, std::shared_ptr<CancelScope> scope,
                   std::shared_ptr<int> count) {
  ++*count;
  try {
    co_await std::move(task);
  } catch (const GioError& e) {
    // The page went away and took its requests with it.
    if (!(e.cancelled() && scope->cancelled())) g_warning("%s failed: %s", what.c_str(), textOf(e).c_str());
  } catch (const std::exception& e) {
    if (!scope->cancelled()) g_warning("%s failed: %s", what.c_str(), textOf(e).c_str());
  } catch (...) {
    if (!scope->cancelled()) g_warning("%s failed", what.c_str());
  }
  --*count;
}

}  // namespace

PageTasks::PageTasks()
    : scope(std::make_shared<CancelScope>()), count(std::make_shared<int>(0)), liveness(std::make_unique<Liveness>()) {}

PageTasks::~PageTasks() {
  liveness.reset();
  scope->cancel();
}

void PageTasks::run(Task<void> task, std::string what) {
  // A child scope per task: its own awaits inherit it, the page cancels all.
  auto own = std::make_shared<CancelScope>(scope);
  detail::startDetached(guarded(std::move(task), std::move(what), own, count), own);
}

void PageTasks::cancelAll() {
  scope->cancel();
  scope = std::make_shared<CancelScope>();
}

}  // namespace quorvel
