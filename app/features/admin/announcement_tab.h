#pragma once
// "Уведомления": the announcement every user sees as a banner on the home
// page. Shows the current one with "Снять", and publishes a new one with an
// optional push.
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include <functional>
#include <optional>
#include <string>

#include "api/records.h"
#include "kit/data/writes.h"
#include "features/admin/admin_pieces.h"
#include "kit/data/page_tasks.h"
#include "kit/layout/tab_scroll.h"

namespace quorvel {
class ApiClient;
}

namespace quorvel::admin {

using Snack = std::function<void(const std::string&)>;

// The push answer as the message after publishing.
std::string publishedMessage(const std::optional<bool>& pushed);

class AnnouncementTab : public TabScroll {
 public:
  // Publishing and withdrawing go through `writes`, so they end whatever
  // happens to the tab.
  AnnouncementTab(ApiClient& api, Writes& writes, Snack snack);

  bool busy() const { return isBusy; }
  const std::optional<Announcement>& current() const { return shown; }
  Gtk::Entry& titleField() { return title; }
  Gtk::TextView& bodyField() { return body; }
  Gtk::Switch& pushSwitch() { return push; }
  GradientButton& publishButton() { return publish; }

  void startPublish();
  void startClear();

 private:
  Task<void> loadCurrent();
  Task<void> publishNow();
  Task<void> clearNow();
  void rebuildCurrent();
  void setBusy(bool busy);
  void updateCounters();
  void say(const std::string& text);

  ApiClient& api;
  Writes& writes;
  Snack snack;
  std::optional<Announcement> shown;
  bool isBusy = false;

  Gtk::Box currentSlot{Gtk::ORIENTATION_VERTICAL};
  GlassCard form{Insets::all(16)};
  Gtk::Box formColumn{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Entry title;
  Gtk::Label titleCounter;
  Gtk::Overlay bodyOverlay;
  Gtk::ScrolledWindow bodyFrame;
  Gtk::TextView body;
  Gtk::Label bodyHint;
  Gtk::Label bodyCounter;
  Gtk::Box pushRow{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Switch push;
  GradientButton publish;
  PageTasks tasks;
};

}  // namespace quorvel::admin
