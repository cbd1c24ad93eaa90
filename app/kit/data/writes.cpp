#include "kit/data/writes.h"

#include <glib.h>

#include "runtime/async.h"
#include "runtime/errors.h"
#include "runtime/loop.h"
#include "runtime/text.h"

namespace quorvel {

struct Writes::Core {
  std::function<void(const std::string&)> sink;
  int running = 0;
  Listeners<> ended;
};

namespace {

// Hands the outcome to the page that waits, or else to the window.
void deliver(const std::shared_ptr<detail::WriteShared>& st, const std::shared_ptr<Writes::Core>& core) {
  if (auto h = std::exchange(st->waiter, {})) {
    h.resume();
    return;
  }
  if (st->taken || !st->error) return;
  std::string sentence;
  try {
    std::rethrow_exception(st->error);
  } catch (const std::exception& e) {
    g_warning("%s failed: %s", st->what.c_str(), withoutControls(textOf(e)).c_str());
    sentence = st->sentence ? st->sentence(e) : userText(e);
  } catch (...) {
    g_warning("%s failed", st->what.c_str());
    sentence = userText(st->error);
  }
  if (core->sink && !sentence.empty()) core->sink(sentence);
}

Task<void> finishing(Task<void> runner, std::shared_ptr<detail::WriteShared> st, std::shared_ptr<Writes::Core> core) {
  ++core->running;
  co_await std::move(runner);
  --core->running;
  st->done = true;
  // From the loop: the page that started the write may await it only after
  // `start` returned, and a write can end before its first real wait.
  postToLoop([st, core] {
    deliver(st, core);
    core->ended.call();
  });
}

}  // namespace

Writes::Writes() : core(std::make_shared<Core>()) {}

Writes::~Writes() { core->sink = nullptr; }

void Writes::setUnseenFailureSink(std::function<void(const std::string&)> sink) { core->sink = std::move(sink); }

void Writes::launch(Task<void> runner, std::shared_ptr<detail::WriteShared> st) {
  spawn(finishing(std::move(runner), std::move(st), core), "write");
}

int Writes::running() const { return core->running; }

Subscription Writes::onEnded(std::function<void()> fn) { return core->ended.add(std::move(fn)); }

}  // namespace quorvel
