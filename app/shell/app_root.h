#pragma once
// The application root: the frame with the title bar around the page stack.
// The bottom page is the sign-in page or the home page, chosen by whether a
// sign-in token is stored, and switched by itself on every state change.
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/label.h>

#include <memory>
#include <vector>

#include "shell/navigation.h"
#include "runtime/change_notifier.h"

namespace quorvel {

class AppState;
class DesktopFrame;

class QuorvelApp : public Gtk::Box, public Navigator {
 public:
  explicit QuorvelApp(AppState& state);
  ~QuorvelApp() override;

  // Whether the bottom page is the home page (else the sign-in page).
  bool showsHome() const { return homeShown; }
  Gtk::Widget* bottomPage() const { return bottom.get(); }

  void push(std::unique_ptr<Gtk::Widget> page) override;
  void pop() override;
  int depth() const override { return int(pages.size()); }
  void showMessage(const std::string& text) override;
  Task<bool> confirm(const std::string& title, const std::string& text, const std::string& action) override;

 private:
  void rebuild();

  AppState& state;
  std::unique_ptr<DesktopFrame> frame;
  Gtk::Overlay stack;
  std::unique_ptr<Gtk::Widget> bottom;
  std::vector<std::unique_ptr<Gtk::Widget>> pages;
  Gtk::Revealer messageBar;
  Gtk::Label messageText;
  unsigned messageTimer = 0;
  bool homeShown = false;
  bool built = false;
  ChangeNotifier::Listening listening;
};

}  // namespace quorvel
