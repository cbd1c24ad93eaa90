#pragma once
// The engine that runs the proxy core as a child process with two local proxy
// ports, checks that traffic flows through it and then diverts the desktop's
// traffic to it. Where the core lives and how traffic is diverted are left to
// the platform layers above.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/liveness.h"
#include "runtime/process.h"
#include "vpn/engine_options.h"
#include "vpn/vpn_engine.h"

namespace quorvel {

class LocalXrayEngine : public VpnEngine {
 public:
  explicit LocalXrayEngine(EngineOptions options = {});
  ~LocalXrayEngine() override;

  Task<void> connect(std::string link, bool bypassRu, std::vector<std::string> directApps) override;
  Task<void> disconnect() override;
  Task<void> cleanupAtLaunch() override;
  void cancelConnect() override { ++connectGen; }
  // The connectivity probe through the core's HTTP port.
  Task<bool> carriesTraffic() override;

  // Ends the core an earlier connect or an earlier run of this user's client
  // started, as its process record names it: only while that process still
  // runs our core with our configuration, and only when the client that
  // started it is this one or is gone; waits until it has ended.
  Task<void> killStrayCore();
  // Another running instance of the client holds the core (connected or on
  // its way): the ports, the proxy settings and the tunnel are its own.
  bool anotherInstanceHoldsCore() const;
  // A competing VPN program, and an attempt to stop it. Nothing to detect on
  // this platform.
  virtual Task<std::optional<std::string>> detectOtherVpn();
  virtual Task<bool> tryStopOtherVpn();

  // Diverts the desktop's traffic to the core (on) or stops diverting (off).
  virtual Task<void> setSystemProxy(bool on) = 0;
  // Directory of the core executable and its data files.
  virtual std::string xrayDir() const = 0;
  // The file a package built without the core leaves in that directory.
  static constexpr const char* kCoreNotIncludedMarker = "CORE-NOT-INCLUDED";

  // The configuration file the core reads, and the record of the core that
  // runs with it (process id and start time).
  std::string configPath() const;
  std::string coreRecordPath() const;
  const EngineOptions& options() const { return opts; }
  // The most recent output lines of the current core, oldest first.
  const std::deque<std::string>& coreLog() const { return log; }
  // Process id of the running core, 0 when none is held.
  int corePid() const;

 protected:
  // Counts connects and cancellations: a connect whose number is no longer
  // the current one is stale.
  unsigned connectGeneration() const { return connectGen; }

  EngineOptions opts;

 private:
  Task<void> connectSteps(std::string link, bool bypassRu, std::shared_ptr<bool> coreExited, unsigned generation);
  Task<void> waitPort(std::shared_ptr<bool> coreExited, unsigned generation);
  std::string privateDir() const;
  // Before a connect starts anything: the ports are free for our core, or
  // the failure says who holds them.
  Task<void> checkPortsFree();
  void recordCore(int pid);
  // Removes what the core needed: its configuration, its record, and a
  // temporary folder made for them.
  void removeCoreFiles();
  Task<void> endCore(std::shared_ptr<ChildProcess> core);
  void watchLine(const std::string& line, const std::shared_ptr<bool>& interceptHandled);
  void onCoreExit(const std::shared_ptr<ChildProcess>& core, const std::shared_ptr<bool>& coreExited);
  std::string coreTail() const;
  Task<void> writeConfig(std::string text);

  std::shared_ptr<ChildProcess> coreProcess;
  std::deque<std::string> log;
  unsigned connectGen = 0;
  int connectsRunning = 0;
  int disconnectsRunning = 0;
  Liveness liveness;
};

}  // namespace quorvel
