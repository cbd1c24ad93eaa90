#pragma once
// Desktop notifications of what happens while the person looks elsewhere
// (the window is not the focused one): a staff answer in support (the badge
// rose) and a connection that went down by itself. Each is taken back once
// it no longer holds (the ticket was read, the connection is back, the
// switch in settings was turned off). Activating the support notification
// opens that ticket; the connection one brings the window up.
#include <functional>
#include <optional>
#include <string>

#include "runtime/change_notifier.h"
#include "runtime/liveness.h"
#include "runtime/task.h"

namespace quorvel {

class AppState;
class DesktopNotifier;
class Router;
class WindowControl;

class DesktopAlerts {
 public:
  // Notification ids.
  static constexpr const char* kSupport = "support";
  static constexpr const char* kConnection = "connection";

  // `focused` tells whether the window is the focused one now. Support
  // replies are looked for every `supportPollMs` while it is not.
  DesktopAlerts(AppState& state, DesktopNotifier& notifier, std::function<bool()> focused, WindowControl& window,
                Router& router, unsigned supportPollMs = 60000);
  ~DesktopAlerts();
  DesktopAlerts(const DesktopAlerts&) = delete;
  DesktopAlerts& operator=(const DesktopAlerts&) = delete;

 private:
  void onChange();
  void onDropped();
  Task<void> announceReply();
  void activated(const std::string& id);
  void raiseWindow();
  void withdraw(const char* id, bool& shown);

  AppState& state;
  DesktopNotifier& notifier;
  std::function<bool()> focused;
  WindowControl& window;
  Router& router;
  unsigned pollTimer = 0;
  int lastUnread = 0;
  bool supportShown = false;
  int supportShownAt = 0;  // the unread count it was shown for
  bool lookingUp = false;
  struct Ticket {
    long long id = 0;
    std::string subject;
  };
  std::optional<Ticket> ticket;
  bool dropShown = false;
  Subscription dropped;
  ChangeNotifier::Listening listening;
  Liveness liveness;
};

}  // namespace quorvel
