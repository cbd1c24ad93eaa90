#pragma once
// The client in the desktop panel: the logo with the connection's colour,
// the status as its tooltip, and a menu with the status line, connect or
// disconnect, opening the window and quitting. Shown only where the panel
// offers a StatusNotifierWatcher.
#include <optional>
#include <string>
#include <vector>

#include "runtime/change_notifier.h"
#include "shell/dbus_menu.h"
#include "shell/status_notifier_item.h"
#include "vpn/vpn_engine.h"

namespace quorvel {

class AppState;
class WindowControl;

class StatusIndicator {
 public:
  StatusIndicator(AppState& state, WindowControl& window, GDBusConnection* bus);
  ~StatusIndicator();

  // What the panel shows for the state's status: the connection's look
  // (with `error` for a disconnect that left a problem behind) and its text.
  enum class Look { disconnected, connecting, connected, error };
  static Look lookOf(VpnStatus status, bool problem);
  // The icon of `look` in panel sizes, drawn from the logo.
  static std::vector<StatusNotifierItem::Pixmap> iconOf(Look look);

 private:
  void update();
  void raiseWindow();

  AppState& state;
  WindowControl& window;
  DbusMenu menu;
  StatusNotifierItem item;
  std::optional<Look> shownLook;
  std::string shownMenu;
  ChangeNotifier::Listening listening;
};

}  // namespace quorvel
