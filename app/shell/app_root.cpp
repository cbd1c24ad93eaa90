#include "shell/app_root.h"

#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "kit/theme/theme.h"
#include "kit/window/title_bar.h"
#include "shell/host_services.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel {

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
  else stack.setBottom(std::make_unique<LoginScreen>(state));
}

}  // namespace quorvel
