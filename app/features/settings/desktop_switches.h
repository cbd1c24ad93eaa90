#pragma once
// The settings page's switches for life on the desktop: start at login,
// connect at start, notifications. Rows in the page's own tile style (icon
// box, title, subtitle) with a switch at the right; the switch carries the
// row's title as its accessible name, Tab reaches it and Space flips it.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/icons/settings_icons.h"
#include "kit/layout/list_row.h"

namespace quorvel {

class SwitchTile : public Gtk::Box {
 public:
  SwitchTile(const std::string& title, const std::string& subtitle, Icon icon, Color color,
             std::function<void(bool)> onFlip);
  // Shows `on` without calling the flip action.
  void set(bool on);
  Gtk::Switch& toggle() { return sw; }

 private:
  settings_icons::TileIcon lead;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title, subtitle;
  Gtk::Switch sw;
  std::function<void(bool)> flip;
  bool syncing = false;
  bool shown = false;
};

class DesktopSwitches : public RowGroup {
 public:
  struct Actions {
    std::function<void(bool)> startAtLogin, connectAtStart, notifications;
  };
  explicit DesktopSwitches(Actions actions);
  void set(bool startAtLogin, bool connectAtStart, bool notifications);

 private:
  SwitchTile login, connect, notify;
};

}  // namespace quorvel
