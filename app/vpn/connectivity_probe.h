#pragma once
// Does plain web traffic get through right now, directly or through a local
// HTTP proxy? Three small requests race; the first success answers.
#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"

namespace quorvel {

// One connectivity-check address: a plain-HTTP request to `host` (an address
// literal in production) on `port`, for `path`, naming `hostName` in the Host
// header.
struct ProbeTarget {
  std::string host;
  int port = 80;
  std::string path;
  std::string hostName;
};

// The public check addresses used in production.
std::vector<ProbeTarget> defaultProbeTargets();

inline constexpr unsigned kProbeTimeoutMs = 2500;

// True as soon as one target answers 200 or 204. `proxy` ("host:port") sends
// every request through that HTTP proxy. `timeoutMs` bounds each connection,
// each stage of each request and the probe as a whole. Never raises for
// network trouble.
Task<bool> probeInternet(std::optional<std::string> proxy = std::nullopt, unsigned timeoutMs = kProbeTimeoutMs,
                         std::vector<ProbeTarget> targets = defaultProbeTargets());

}  // namespace quorvel
