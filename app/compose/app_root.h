#pragma once
// The application root: the frame with the title bar around the page stack.
// The bottom page is the sign-in page or the home page, chosen by whether a
// sign-in token is stored, and switched by itself on every state change;
// signing out also closes everything that was open above the home page.
#include <gtkmm/box.h>

#include <memory>

#include "runtime/change_notifier.h"
#include "shell/page_stack.h"

namespace quorvel {

class AppState;
class DesktopAlerts;
class DesktopFrame;
class StatusIndicator;
class HostServices;
class Router;

class QuorvelApp : public Gtk::Box {
 public:
  QuorvelApp(AppState& state, HostServices& host);
  ~QuorvelApp() override;

  // Whether the bottom page is the home page (else the sign-in page).
  bool showsHome() const { return homeShown; }
  Gtk::Widget* bottomPage() const { return stack.bottom(); }
  PageStack& pages() { return stack; }
  Router& router() { return *pageRouter; }

 private:
  void rebuild();
  // What lives beside the window on the desktop (notifications, the panel's
  // status indicator), set up once the first frame is on its way.
  void startDesktopParts();

  AppState& state;
  std::unique_ptr<DesktopFrame> frame;
  // The router outlives the pages that hold it in their context.
  std::unique_ptr<Router> pageRouter;
  PageStack stack;
  HostServices& host;
  std::unique_ptr<DesktopAlerts> alerts;
  std::unique_ptr<StatusIndicator> indicator;
  unsigned desktopPartsIdle = 0;
  bool homeShown = false;
  bool built = false;
  ChangeNotifier::Listening listening;
};

}  // namespace quorvel
