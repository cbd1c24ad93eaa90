#pragma once
// The native plug-ins the host registers on the module's view.
#include <memory>
#include <string>

#include "platform/desktop_notifier.h"
#include "platform/window_control.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _QuorvelPluginRegistrar QuorvelPluginRegistrar;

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
  std::unique_ptr<DesktopNotifier> notifier;
};

// The plug-ins of the registrar's view, where the host puts what it
// registers. They belong to the view and go with it, before the window.
__attribute__((visibility("default"))) HostPlugins& pluginsOf(QuorvelPluginRegistrar* registrar);
// The plug-ins registered on `view` (an empty set when none were).
HostPlugins& pluginsOfView(GtkWidget* view);

}  // namespace quorvel
