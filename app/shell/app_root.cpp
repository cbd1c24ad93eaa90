#include "shell/app_root.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "kit/theme/theme.h"
#include "kit/window/title_bar.h"
#include "shell/host_services.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

// Start-up measurements (scripts/bench.py): with QUORVEL_FIRST_DRAW_FD set,
// the first frame that draws the bottom page writes the page's name and a
// newline to that descriptor, once, and closes it.
void reportFirstDraw(Gtk::Widget* page, const char* name) {
  static int fd = [] {
    const char* v = g_getenv("QUORVEL_FIRST_DRAW_FD");
    return v && *v ? std::atoi(v) : -1;
  }();
  if (fd < 0 || !page) return;
  auto once = std::make_shared<sigc::connection>();
  *once = page->signal_draw().connect(
      [once, name](const Cairo::RefPtr<Cairo::Context>&) {
        if (fd >= 0) {
          std::string line = std::string(name) + "\n";
          ssize_t written = write(fd, line.data(), line.size());
          (void)written;
          close(fd);
          fd = -1;
        }
        once->disconnect();
        return false;
      },
      true);
}

}  // namespace

QuorvelApp::QuorvelApp(AppState& appState, HostServices& host)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state(appState) {
  QvTheme::apply();
  get_style_context()->add_class("qv-root");
  pageRouter = std::make_unique<Router>(state, stack, host);

  frame = std::make_unique<DesktopFrame>(host.window());
  frame->setChild(stack);
  pack_start(*frame, true, true);
  show_all();

  listening = state.addListener([this] { rebuild(); });
  rebuild();
}

QuorvelApp::~QuorvelApp() {
  listening = {};
  stack.clear();
}

void QuorvelApp::rebuild() {
  frame->setStatus(state.status);
  bool home = state.isAuthorized();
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
