#pragma once
// The GNOME proxy settings (org.gnome.system.proxy) as the engine switches
// them: pointed at the core's local ports while connected, and given back to
// what the person had before. The values replaced are kept in a private file
// until they are given back, so a client killed while connected still
// restores them at its next start.
#include <string>

#include "runtime/task.h"

namespace quorvel {

class DesktopProxy {
 public:
  // `savedFile`: where the person's own values wait while ours are in place.
  DesktopProxy(std::string savedFile, int socksPort, int httpPort);

  // False where the proxy schemas are not installed: there is nothing to
  // switch, and nothing is written.
  static bool available();

  // Manual proxy on our local ports, the mode written last. The values it
  // replaces are saved first, unless the settings are ours already.
  void switchOn() const;
  // While the settings are still ours: the saved values back, or mode
  // "none" when nothing was saved. Settings the person has changed since
  // stay as they are. The saved values are dropped either way.
  void switchOff() const;
  // Manual mode with every proxy address on our local ports.
  bool ours() const;
  bool hasSaved() const;

 private:
  std::string saved;
  int socks;
  int http;
};

// Waits until the settings written so far have reached the settings store
// (the desktop's settings service writes asynchronously), without holding up
// the event loop.
Task<void> desktopSettingsWritten();

}  // namespace quorvel
