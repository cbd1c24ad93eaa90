#pragma once
// A tunnel engine driven by the test: connect and disconnect finish when the
// test says so (or at once, when told to), the engine publishes the statuses
// the test asks for, and every call is recorded in order. It follows the
// real engine's contract: a connect publishes `connecting`, then `connected`
// on success or `error`, a disconnect and its `disconnected` on failure, and
// raises the failure; a disconnect publishes `disconnected`.
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vpn/vpn_engine.h"

namespace quorvel::test {

class ScriptedEngine : public VpnEngine {
 public:
  enum class Mode {
    manual,   // waits for finishConnect / failConnect / finishDisconnect
    succeed,  // finishes at once with success
    fail,     // connect only: fails at once with `failText`
  };

  ScriptedEngine();
  ~ScriptedEngine() override;

  Task<void> connect(std::string link, bool bypassRu, std::vector<std::string> directApps) override;
  Task<void> disconnect() override;
  Task<void> cleanupAtLaunch() override;
  Task<bool> requestPermission() override;
  Task<int> tunId() override;
  Task<void> syncStatus() override;
  // Connected and `traffic` set.
  Task<bool> carriesTraffic() override;
  bool tunUp() const override { return tunnelUp; }
  Task<bool> fullTunnelInstalled() override { co_return fullTunnel; }

  // Calls in order: "connect <link>", "disconnect", "cleanupAtLaunch",
  // "requestPermission", "tunId", "syncStatus", "carriesTraffic".
  std::vector<std::string> calls;
  // The calls that change the tunnel: "connect <link>" and "disconnect".
  std::vector<std::string> tunnelCalls() const;
  int count(const std::string& call) const;

  Mode connectMode = Mode::succeed;
  Mode disconnectMode = Mode::succeed;
  // Text of the failure of a connect in mode `fail`.
  std::string failText = "VPN-ядро не запустилось";
  // The failure is one the computer causes (another instance, ports taken).
  bool failAsConflict = false;
  // When set, a disconnect leaves the engine `connected` (a tunnel that will
  // not go down).
  bool disconnectLeavesConnected = false;
  bool permission = true;
  bool holdPermission = false;  // requestPermission never answers
  int tunIdValue = -1;
  bool tunnelUp = false;
  bool traffic = true;  // what carriesTraffic answers while connected
  bool fullTunnel = true;
  std::vector<bool> bypassRuSeen;
  std::vector<std::vector<std::string>> directAppsSeen;

  // How many connect / disconnect calls wait for the test.
  int pendingConnects() const;
  int pendingDisconnects() const;
  // Finishes the oldest waiting connect: success publishes `connected`.
  void finishConnect();
  // Fails the oldest waiting connect with an ordinary failure of `text`;
  // `engineError` becomes the engine's lastError before `error` is published.
  void failConnect(const std::string& text, std::optional<std::string> engineError = std::nullopt);
  void finishDisconnect();

  // Publishes `s` as the engine's status, as the real engine does when the
  // tunnel changes by itself; `engineError` is set first when given.
  void publish(VpnStatus s, std::optional<std::string> engineError = std::nullopt);

 private:
  struct Pending;
  std::shared_ptr<Pending> wait(std::deque<std::shared_ptr<Pending>>& queue);
  std::deque<std::shared_ptr<Pending>> connects;
  std::deque<std::shared_ptr<Pending>> disconnects;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace quorvel::test
