#pragma once
// Tabs whose content is built when the tab is shown and destroyed when it
// is left, so a tab nobody opens costs nothing and a tab left behind stops
// its work. The tab row is a page-tab list for assistive technology; Left
// and Right move between tabs. A row wider than the page scrolls sideways
// (also by the wheel) and fades out at the edge that hides more tabs.
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class TabShell : public Gtk::Box {
 public:
  using Builder = std::function<std::unique_ptr<Gtk::Widget>()>;

  TabShell();
  ~TabShell() override;

  void addTab(const std::string& title, Builder build);
  // Shows tab `index`: the content of the tab shown before is destroyed.
  void showTab(int index);
  int current() const { return shown; }
  int count() const { return int(tabs.size()); }
  Gtk::Widget* content() const { return built.get(); }
  Gtk::ToggleButton& tabButton(int index) { return *tabs.at(index).button; }

 private:
  struct Tab {
    std::string title;
    Builder build;
    std::unique_ptr<Gtk::ToggleButton> button;
  };
  bool onKey(GdkEventKey* key, int index);
  bool onWheel(GdkEventScroll* event);
  bool drawFades(const Cairo::RefPtr<Cairo::Context>& cr);
  Gtk::ScrolledWindow tabScroll;
  Gtk::Box tabRow{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Box area{Gtk::ORIENTATION_VERTICAL};
  std::vector<Tab> tabs;
  std::unique_ptr<Gtk::Widget> built;
  int shown = -1;
  bool syncing = false;
};

}  // namespace quorvel
