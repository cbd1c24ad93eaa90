#pragma once
// Shared pieces of the engine tests: a listener that records every published
// status (engine options for a stand-in core are in support/).
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/core_engine_options.h"
#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "runtime/process.h"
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

// Some cases need a process of their own: one that is killed, or whose
// GLib caches (settings schemas, the proxy resolver) start from a given
// environment. Such a case is a test that skips unless it runs as the child
// of another test, which starts this same program for it alone.
inline bool inChildTest() { return g_getenv("QUORVEL_CHILD_TEST") != nullptr; }

// Starts this test program for the test `name` only, with `env` added; each
// output line goes to `onLine`.
inline std::shared_ptr<ChildProcess> startChildTest(const std::string& name,
                                                    std::vector<std::pair<std::string, std::string>> env,
                                                    ChildProcess::LineHandler onLine,
                                                    ChildProcess::ExitHandler onExit = nullptr) {
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  std::string program = self ? self : "";
  g_free(self);
  env.emplace_back("QUORVEL_CHILD_TEST", "1");
  return ChildProcess::start({{program, "--gtest_filter=" + name}, "", std::move(env)}, std::move(onLine),
                             std::move(onExit));
}

}  // namespace quorvel::test
