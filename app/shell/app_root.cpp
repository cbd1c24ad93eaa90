#include "shell/app_root.h"

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "kit/window/title_bar.h"
#include "kit/widgets/ui.h"
#include "platform/host_plugins.h"
#include "platform/still_window_control.h"
#include "runtime/one_shot.h"
#include "features/home/home_screen.h"
#include "features/auth/login_screen.h"
#include "state/app_state.h"
#include "kit/theme/theme.h"

namespace quorvel {

namespace {
Navigator* currentNavigator = nullptr;
constexpr unsigned kMessageSeconds = 4;

WindowControl& windowControl() {
  if (auto* w = hostPlugins().windowControl.get()) return *w;
  static StillWindowControl detached;
  return detached;
}

// Start-up measurements (scripts/bench.py): with QUORVEL_FIRST_DRAW_FD set,
// the first frame that draws the bottom page writes the page's name and a
// newline to that descriptor, once, and closes it.
void reportFirstDraw(Gtk::Widget& page, const char* name) {
  static int fd = [] {
    const char* v = g_getenv("QUORVEL_FIRST_DRAW_FD");
    return v && *v ? std::atoi(v) : -1;
  }();
  if (fd < 0) return;
  auto once = std::make_shared<sigc::connection>();
  *once = page.signal_draw().connect(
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

Navigator* navigator() { return currentNavigator; }
void setNavigator(Navigator* nav) { currentNavigator = nav; }

QuorvelApp::QuorvelApp(AppState& appState) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state(appState) {
  QvTheme::apply();
  get_style_context()->add_class("qv-root");

  messageText.set_line_wrap(true);
  messageText.get_style_context()->add_class("qv-message-text");
  messageBar.add(messageText);
  messageBar.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  messageBar.set_valign(Gtk::ALIGN_END);
  messageBar.set_halign(Gtk::ALIGN_CENTER);
  messageBar.get_style_context()->add_class("qv-message-bar");
  stack.add_overlay(messageBar);
  stack.set_overlay_pass_through(messageBar, true);

  frame = std::make_unique<DesktopFrame>(windowControl());
  frame->setChild(stack);
  pack_start(*frame, true, true);
  show_all();
  messageBar.set_reveal_child(false);

  setNavigator(this);
  listening = state.addListener([this] { rebuild(); });
  rebuild();
}

QuorvelApp::~QuorvelApp() {
  if (messageTimer) g_source_remove(messageTimer);
  if (navigator() == this) setNavigator(nullptr);
}

void QuorvelApp::rebuild() {
  frame->setStatus(state.status);
  bool home = state.isAuthorized();
  if (built && home == homeShown) return;
  built = true;
  homeShown = home;
  if (bottom) stack.remove();
  if (home) bottom = std::make_unique<HomeScreen>(state);
  else bottom = std::make_unique<LoginScreen>(state);
  stack.add(*bottom);
  bottom->show();
  reportFirstDraw(*bottom, home ? "home" : "login");
}

void QuorvelApp::push(std::unique_ptr<Gtk::Widget> page) {
  stack.add_overlay(*page);
  page->show();
  // The message bar stays above every page.
  stack.reorder_overlay(messageBar, -1);
  pages.push_back(std::move(page));
}

void QuorvelApp::pop() {
  if (pages.empty()) return;
  static_cast<Gtk::Container&>(stack).remove(*pages.back());
  pages.pop_back();
}

void QuorvelApp::showMessage(const std::string& text) {
  messageText.set_text(text);
  messageBar.set_reveal_child(true);
  if (messageTimer) g_source_remove(messageTimer);
  messageTimer = g_timeout_add_seconds(
      kMessageSeconds,
      +[](gpointer self) -> gboolean {
        auto* app = static_cast<QuorvelApp*>(self);
        app->messageTimer = 0;
        app->messageBar.set_reveal_child(false);
        return G_SOURCE_REMOVE;
      },
      this);
}

Task<bool> QuorvelApp::confirm(const std::string& title, const std::string& text, const std::string& action) {
  auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Dialog dialog(title, true);
  if (top) dialog.set_transient_for(*top);
  dialog.get_style_context()->add_class("qv-dialog");
  Gtk::Label body(text);
  body.set_line_wrap(true);
  body.set_margin_start(20);
  body.set_margin_end(20);
  body.set_margin_top(12);
  body.set_margin_bottom(12);
  dialog.get_content_area()->pack_start(body, true, true);
  dialog.add_button("Отмена", Gtk::RESPONSE_CANCEL);
  dialog.add_button(action, Gtk::RESPONSE_ACCEPT);
  OneShot<bool> answer;
  dialog.signal_response().connect([answer](int response) { answer.set(response == Gtk::RESPONSE_ACCEPT); });
  dialog.show_all();
  bool accepted = co_await answer;
  co_return accepted;
}

}  // namespace quorvel
