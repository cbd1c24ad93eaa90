// AppState: keeping the tunnel through sleep, network changes and drops the
// person did not ask for. After wake or a network change the tunnel is
// checked; one that carries nothing is brought up again through the same
// server, and while the network is away nothing is torn down or retried.
#include <chrono>

#include "runtime/async.h"
#include "runtime/errors.h"
#include "runtime/system_events.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

using SteadyClock = std::chrono::steady_clock;

const char* const kConnectFailed = ruleOf(FailureKind::connectFailed).sentence;

}  // namespace

void AppState::watchSystem() {
  if (system) return;
  system = std::make_unique<SystemEvents>([this](const std::string& line) { log(line); });
  networkUp = system->networkAvailable();
  sleepSub = system->onSleep([this](bool sleeping) { hearSleep(sleeping); });
  networkSub = system->onNetwork([this](bool available) { hearNetwork(available); });
}

void AppState::hearSleep(bool sleeping) {
  if (sleeping) {
    // Waking must be quick: the tunnel stays as it is, and is checked then.
    log(tunnelWanted() ? "система засыпает — туннель оставляю как есть" : "система засыпает");
    return;
  }
  if (!tunnelWanted() || recovering) {
    log("система проснулась");
    return;
  }
  log("система проснулась — проверяю туннель");
  work.run(keepTunnel(Trigger::wake), "tunnel check after wake");
}

void AppState::hearNetwork(bool available) {
  ++networkEvents;
  const bool was = networkUp;
  networkUp = available;
  if (available && networkBack) networkBack->set(true);
  if (!available) {
    if (!was) return;
    if (!tunnelWanted() || recovering) {
      log("сеть пропала");
      return;
    }
    log("сеть пропала — жду её, туннель не трогаю");
    work.run(keepTunnel(Trigger::networkLost), "waiting for the network");
    return;
  }
  // A running recovery takes the news from networkUp and networkEvents.
  if (!tunnelWanted() || recovering) {
    if (!was) log("сеть вернулась");
    return;
  }
  log(was ? "сеть сменилась — проверяю туннель" : "сеть вернулась — проверяю туннель");
  work.run(keepTunnel(was ? Trigger::networkChanged : Trigger::networkBack), "tunnel check after a network change");
}

void AppState::endNetworkWait() {
  if (networkBack) networkBack->set(false);
  networkBack.reset();
}

Task<bool> AppState::waitForNetwork(SteadyClock::time_point deadline) {
  while (!networkUp) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) co_return false;
    networkBack.emplace();
    OneShot<bool> back = *networkBack;
    auto limit = [](OneShot<bool> shot, unsigned ms) -> Task<void> {
      co_await sleep(ms);
      shot.set(false);
    };
    work.run(limit(back, unsigned(left)), "network wait limit");
    const bool heard = co_await back;
    // A tap ended the wait: whoever tapped owns the state now.
    if (!heard && SteadyClock::now() < deadline) co_return false;
  }
  co_return true;
}

Task<bool> AppState::tunnelCarries() {
  try {
    co_await withTimeout(timings.syncLimitMs, engine->syncStatus());
  } catch (const TimeoutError&) {
  }
  if (engine->status() != VpnStatus::connected) co_return false;
  co_return co_await engine->carriesTraffic();
}

Task<void> AppState::keepTunnel(Trigger why) {
  if (!tunnelWanted() || recovering) co_return;
  recovering = true;
  // However it ends, its own end or the state going.
  struct Done {
    AppState* self;
    ~Done() { self->recovering = false; }
  } done{this};

  int a = attempt;
  // The same server again; a tunnel adopted from an earlier run has none
  // recorded, and the candidates decide then.
  const std::optional<VpnServer> server = connectedServer;
  const std::string name = server ? server->displayName() : "лучший сервер";
  // A drop's own sentence is what the person reads should the reconnect fail.
  const std::optional<std::string> dropText = why == Trigger::dropped ? lastError : std::nullopt;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timings.networkWaitMs);
  const std::string limitText = std::to_string(timings.networkWaitMs / 1000) + " с";
  bool dead = why == Trigger::dropped;
  std::exception_ptr failure;

  for (;;) {
    if (!networkUp) {
      // Not protected while the network is away: say so, keep everything
      // in place, and spend no attempt on a network that is not there.
      if (status != VpnStatus::connecting) {
        stopStateSync();
        status = VpnStatus::connecting;
        notify();
      }
      log("жду сеть до " + limitText);
      const bool back = co_await waitForNetwork(deadline);
      if (isStale(a)) co_return;
      if (!back) {
        log("сеть не вернулась за " + limitText + " — отключаюсь");
        co_await failConnect(dropText.value_or(kConnectFailed));
        droppedListeners.call();
        co_return;
      }
    }
    if (!dead) {
      const bool healthy = co_await tunnelCarries();
      if (isStale(a)) co_return;
      if (!networkUp) continue;
      if (healthy) {
        log("туннель пропускает трафик — оставляю как есть");
        if (status != VpnStatus::connected) {
          status = VpnStatus::connected;
          notify();
          startStateSync();
        }
        co_return;
      }
      log("туннель не пропускает трафик — переподключаюсь к " + name);
    }
    const unsigned seen = networkEvents;
    a = beginConnect();
    failure = co_await connectSteps(a, server);
    if (isStale(a) || !failure) co_return;
    // The network moved under the attempt: once it is there again, one more.
    if ((!networkUp || networkEvents != seen) && SteadyClock::now() < deadline) {
      log("сеть менялась во время переподключения — попробую ещё раз");
      // That attempt's words are not the outcome.
      lastError.reset();
      notify();
      dead = true;
      continue;
    }
    break;
  }
  log("переподключиться не вышло — показываю «Не подключено»");
  co_await failConnect(dropText.value_or(userText(failure)));
  droppedListeners.call();
}

}  // namespace quorvel
