#pragma once
// The native plug-ins the host registers on the module's view.
#include <memory>
#include <string>

#include "platform/window_control.h"

namespace quorvel {

class ScreenGeometry {
 public:
  virtual ~ScreenGeometry() = default;
  // Work area of the monitor that shows the window, in logical pixels.
  virtual void workArea(int& x, int& y, int& width, int& height) const = 0;
  virtual double scaleFactor() const = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens a web page or a mail link in the desktop's default program.
  virtual bool open(const std::string& url) = 0;
};

// What the module received from the host; every member may be absent until
// registered.
struct HostPlugins {
  std::unique_ptr<ScreenGeometry> screenGeometry;
  std::unique_ptr<UrlOpener> urlOpener;
  std::unique_ptr<WindowControl> windowControl;
};

// Process-wide access for the module (set once by the view at registration).
__attribute__((visibility("default"))) HostPlugins& hostPlugins();

}  // namespace quorvel
