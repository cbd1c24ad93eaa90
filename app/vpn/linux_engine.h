#pragma once
// The core beside the executable, and the GNOME system proxy as the way to
// divert the desktop's traffic.
#include "vpn/local_xray_engine.h"

namespace quorvel {

class LinuxVpnEngine : public LocalXrayEngine {
 public:
  explicit LinuxVpnEngine(EngineOptions options = {});

  // Points the GNOME proxy settings at the core's local ports (on), saving
  // the values they replace; off gives those back while the settings are
  // still ours. Does nothing where gsettings is missing.
  Task<void> setSystemProxy(bool on) override;
  std::string xrayDir() const override;
  // Where the desktop's own proxy settings wait while ours are in place.
  std::string savedProxyPath() const;
};

}  // namespace quorvel
