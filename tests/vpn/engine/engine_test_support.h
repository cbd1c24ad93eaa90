#pragma once
// Shared pieces of the engine tests: a listener that records every published
// status (engine options for a stand-in core are in support/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/core_engine_options.h"
#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "vpn/engine_options.h"
#include "vpn/vpn_engine.h"

namespace quorvel::test {

inline const char* nameOf(VpnStatus s) {
  switch (s) {
    case VpnStatus::disconnected: return "disconnected";
    case VpnStatus::connecting: return "connecting";
    case VpnStatus::connected: return "connected";
    case VpnStatus::error: return "error";
  }
  return "?";
}

// Records the statuses a listener receives, in order, as names.
class StatusLog {
 public:
  explicit StatusLog(VpnEngine& engine)
      : subscription(engine.statusStream().listen([this](const VpnStatus& s) { seen.push_back(nameOf(s)); })) {}
  const std::vector<std::string>& values() const { return seen; }
  // Lets pending deliveries arrive, then returns what was seen.
  const std::vector<std::string>& settled() {
    spinFor(50);
    return seen;
  }
  bool waitFor(size_t count, unsigned ms = 15000) {
    return spinUntil([&] { return seen.size() >= count; }, ms);
  }
  // Forgets what was seen, after letting pending deliveries arrive.
  void clear() {
    spinFor(50);
    seen.clear();
  }

 private:
  std::vector<std::string> seen;
  Broadcast<VpnStatus>::Subscription subscription;
};

}  // namespace quorvel::test
