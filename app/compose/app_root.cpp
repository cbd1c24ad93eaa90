/*
 * Builds the root widget: it applies the theme, wraps the page stack in the desktop frame, creates
 * the router, and rebuilds the bottom page on every AppState change. Desktop notifications and the
 * status indicator are set up later, from a low-priority idle callback. The destructor undoes
 * these steps: it removes the pending idle source, drops the desktop parts, unsets the host's
 * open-failed callback, stops listening to the state, and clears the pages.
 */
#include "compose/app_root.h"

#include <unistd.h>

#include <gtkmm/window.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "kit/theme/theme.h"
#include "kit/window/title_bar.h"
#include "platform/desktop_notifier.h"
#include "shell/desktop_alerts.h"
#include "shell/status_indicator.h"
#include "runtime/async.h"
#include "shell/host_services.h"
#include "shell/link_fallback.h"
#include "shell/status_look.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

// Start-up measurements (scripts/bench.py): with QUORVEL_FIRST_DRAW_FD set,
// the first frame that draws the bottom page writes the page's name and a
// newline to that descriptor, once, and closes it.
void reportFirstDraw(Gtk::Widget* page, const char* name) {
  // Read once per process; an unset or empty variable gives -1 and turns the report off.
  static int fd = [] {
    const char* v = g_getenv("QUORVEL_FIRST_DRAW_FD");
    return v && *v ? std::atoi(v) : -1;
  }();
  if (fd < 0 || !page) return;
  // The connection is shared into its own handler so the handler can disconnect itself after the
  // first draw.
  auto once = std::make_shared<sigc::connection>();
  *once = page->signal_draw().connect(
      [once, name](const Cairo::RefPtr<Cairo::Context>&) {
        // `fd` is shared by every call, so only the first page drawn writes; later handlers just
        // disconnect.
        if (fd >= 0) {
          std::string line = std::string(name) + "\n";
          ssize_t written = write(fd, line.data(), line.size());
          (void)written;
          close(fd);
          fd = -1;
        }
        once->disconnect();
        // Returning false lets the page's normal drawing go on.
        return false;
      },
      true);
}

}  // namespace

QuorvelApp::QuorvelApp(AppState& appState, HostServices& hostServices)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state(appState), host(hostServices) {
  QvTheme::apply();
  get_style_context()->add_class("qv-root");
  pageRouter = std::make_unique<Router>(state, stack, host);
  // A link the host could not open is passed to offerAddress on the stack, run as its own task.
  host.setOnOpenFailed([this](const std::string& url) { spawn(offerAddress(stack, url), "page address"); });

  frame = std::make_unique<DesktopFrame>(host.window());
  frame->setChild(stack);
  pack_start(*frame, true, true);
  show_all();

  listening = state.addListener([this] { rebuild(); });
  rebuild();
  // Nothing here is needed for the first frame: it waits until the loop has
  // nothing more urgent to do.
  desktopPartsIdle = g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer self) -> gboolean {
        auto* app = static_cast<QuorvelApp*>(self);
        // Zeroed first, so the destructor does not remove a source that has already finished.
        app->desktopPartsIdle = 0;
        app->startDesktopParts();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

QuorvelApp::~QuorvelApp() {
  // A pending idle source is removed so it never runs on a destroyed root.
  if (desktopPartsIdle) g_source_remove(desktopPartsIdle);
  indicator.reset();
  alerts.reset();
  host.setOnOpenFailed({});
  // The listener is dropped before the pages are cleared, so no rebuild runs during teardown.
  listening = {};
  stack.clear();
}

void QuorvelApp::startDesktopParts() {
  if (DesktopNotifier* notifier = host.notifier()) {
    auto focused = [this] {
      auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
      return top && top->is_active();
    };
    alerts = std::make_unique<DesktopAlerts>(state, *notifier, focused, host.window(), *pageRouter);
  }
  if (GDBusConnection* bus = host.sessionBus()) indicator = std::make_unique<StatusIndicator>(state, host.window(), bus);
}

void QuorvelApp::rebuild() {
  // The status chip is updated on every change, even when the bottom page stays.
  frame->setStatus(statusChipLook(state.status));
  bool home = state.isAuthorized();
  // The bottom page is replaced only on the first call or when authorization flips.
  if (built && home == homeShown) return;
  bool signedOut = built && homeShown && !home;
  built = true;
  homeShown = home;
  // Nothing of the signed-in account stays open over the sign-in page.
  if (signedOut) stack.clear();
  if (home) stack.setBottom(std::make_unique<HomeScreen>(pageRouter->context()));
  else stack.setBottom(std::make_unique<LoginScreen>(state, stack.writes()));
  reportFirstDraw(stack.bottom(), home ? "home" : "login");
}

}  // namespace quorvel
