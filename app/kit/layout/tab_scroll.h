#pragma once
// A tab's scrolling column. Pulling past the top (the wheel or touchpad
// beyond the start) or F5 runs `onRefresh`.
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>

namespace quorvel {

class TabScroll : public Gtk::ScrolledWindow {
 public:
  explicit TabScroll(std::function<void()> onRefresh = {});
  Gtk::Box& column() { return box; }
  void setOnRefresh(std::function<void()> fn) { refresh = std::move(fn); }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  std::function<void()> refresh;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 12};
};

}  // namespace quorvel
