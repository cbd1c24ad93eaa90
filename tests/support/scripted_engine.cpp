/*
 * Provides a VpnEngine whose answers the test scripts, logging each call by name in `calls`. In
 * manual mode, connect and disconnect queue a Pending and suspend on it. finishConnect,
 * failConnect and finishDisconnect pop the oldest Pending and resume its coroutine through
 * postToLoop, so the resumption runs on the loop, not inside the test's call. The shared `alive`
 * flag lets a resumed coroutine see that the engine has been destroyed.
 */
#include "support/scripted_engine.h"

#include <algorithm>

#include "runtime/errors.h"
#include "runtime/loop.h"
#include "vpn/local_conflict.h"

namespace quorvel::test {

// Pending is a one-shot completion. If succeed runs before the co_await, await_ready sees done and
// the coroutine does not suspend. It holds a single waiter.
struct ScriptedEngine::Pending {
  std::coroutine_handle<> waiter;
  bool done = false;
  std::optional<std::string> failure;

  void succeed() {
    done = true;
    // Exchanging the waiter with an empty handle means a second succeed resumes nothing.
    if (auto h = std::exchange(waiter, {})) postToLoop([h] { h.resume(); });
  }
  void fail(const std::string& text) {
    failure = text;
    succeed();
  }
  auto operator co_await() {
    struct Awaiter {
      Pending* p;
      bool await_ready() const noexcept { return p->done; }
      void await_suspend(std::coroutine_handle<> h) { p->waiter = h; }
      void await_resume() const noexcept {}
    };
    return Awaiter{this};
  }
};

ScriptedEngine::ScriptedEngine() = default;

// Waiting operations end with the engine, as a real engine's would.
ScriptedEngine::~ScriptedEngine() {
  *alive = false;
  // `alive` is cleared first. Coroutines resumed here then see false and return without touching
  // the destroyed engine.
  for (auto& p : connects) p->succeed();
  for (auto& p : disconnects) p->succeed();
}

std::shared_ptr<ScriptedEngine::Pending> ScriptedEngine::wait(std::deque<std::shared_ptr<Pending>>& queue) {
  auto p = std::make_shared<Pending>();
  queue.push_back(p);
  return p;
}

Task<void> ScriptedEngine::connect(std::string link, bool bypassRu, std::vector<std::string> directApps) {
  calls.push_back("connect " + link);
  bypassRuSeen.push_back(bypassRu);
  directAppsSeen.push_back(directApps);
  // Copying the shared_ptr keeps the flag readable after the engine is gone.
  auto keep = alive;
  lastErrorText.reset();
  setStatus(VpnStatus::connecting);
  std::optional<std::string> failure;
  if (connectMode == Mode::manual) {
    auto p = wait(connects);
    co_await *p;
    if (!*keep) co_return;
    failure = p->failure;
  } else if (connectMode == Mode::fail) {
    failure = failText;
  }
  if (!failure) {
    setStatus(VpnStatus::connected);
    co_return;
  }
  // As the real engine: error, a full disconnect, then the failure again.
  setStatus(VpnStatus::error);
  setStatus(VpnStatus::disconnected);
  // failAsConflict chooses the LocalConflict exception over a plain Exception, with the same text.
  if (failAsConflict) throw LocalConflict(*failure);
  throw Exception(*failure);
}

Task<void> ScriptedEngine::disconnect() {
  calls.push_back("disconnect");
  auto keep = alive;
  if (disconnectMode == Mode::manual) {
    auto p = wait(disconnects);
    co_await *p;
    if (!*keep) co_return;
  }
  setStatus(disconnectLeavesConnected ? VpnStatus::connected : VpnStatus::disconnected);
}

Task<void> ScriptedEngine::cleanupAtLaunch() {
  calls.push_back("cleanupAtLaunch");
  co_return;
}

Task<bool> ScriptedEngine::requestPermission() {
  calls.push_back("requestPermission");
  if (holdPermission) {
    // Nothing else holds this Pending, so nothing can ever resume the coroutine.
    auto p = std::make_shared<Pending>();  // never finished
    co_await *p;
  }
  co_return permission;
}

Task<int> ScriptedEngine::tunId() {
  calls.push_back("tunId");
  co_return tunIdValue;
}

Task<void> ScriptedEngine::syncStatus() {
  calls.push_back("syncStatus");
  co_return;
}

Task<bool> ScriptedEngine::carriesTraffic() {
  calls.push_back("carriesTraffic");
  co_return status() == VpnStatus::connected && traffic;
}

std::vector<std::string> ScriptedEngine::tunnelCalls() const {
  std::vector<std::string> result;
  for (auto& c : calls)
    if (c == "disconnect" || c.rfind("connect ", 0) == 0) result.push_back(c);
  return result;
}

int ScriptedEngine::count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

int ScriptedEngine::pendingConnects() const { return int(connects.size()); }
int ScriptedEngine::pendingDisconnects() const { return int(disconnects.size()); }

void ScriptedEngine::finishConnect() {
  // Does nothing when no connect is waiting. The same holds for failConnect and finishDisconnect.
  if (connects.empty()) return;
  auto p = connects.front();
  connects.pop_front();
  p->succeed();
}

void ScriptedEngine::failConnect(const std::string& text, std::optional<std::string> engineError) {
  if (connects.empty()) return;
  // The error text is set before the resume, so it is already present when the resumed connect
  // publishes `error`.
  if (engineError) lastErrorText = engineError;
  auto p = connects.front();
  connects.pop_front();
  p->fail(text);
}

void ScriptedEngine::finishDisconnect() {
  if (disconnects.empty()) return;
  auto p = disconnects.front();
  disconnects.pop_front();
  p->succeed();
}

void ScriptedEngine::publish(VpnStatus s, std::optional<std::string> engineError) {
  if (engineError) lastErrorText = engineError;
  setStatus(s);
}

}  // namespace quorvel::test
