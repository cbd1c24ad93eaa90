#pragma once
// The home page: the connect ring, the connection status, the whitelist
// switch, notices (error, update, announcement), the server in use and the
// subscription. It reads everything from AppState and follows every change
// it announces; every action is an AppState operation.
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/home/home_tour.h"
#include "kit/layout/capped_width.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/spinner.h"
#include "runtime/change_notifier.h"
#include "kit/data/page_tasks.h"
#include "runtime/task.h"
#include "shell/page_hooks.h"
#include "features/home/connect_ring.h"
#include "features/home/home_cards.h"

namespace quorvel {

class AppState;
struct PageContext;

class HomeScreen : public AuroraBackground, public PageHooks {
 public:
  explicit HomeScreen(PageContext& context);
  ~HomeScreen() override;

  // The five places the guided tour points at; `subscription` is null until
  // the account is loaded.
  using Anchors = HomeTourAnchors;
  Anchors anchors();
  // The tour over the anchors that are present, in order.
  std::vector<TourStep> tourSteps();
  // Shows the tour (when a tour view exists) and records it as seen.
  Task<void> showTour();
  // Shows the tour again (settings' "Как пользоваться").
  void replayTour();

  // F5 and Ctrl+R while the page is in view.
  bool onPageKey(const GdkEventKey& key) override;

  // Pull-to-refresh and Ctrl+R / F5: refreshes the account with the spinner.
  Task<void> refresh();

 protected:
  void on_map() override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  struct StatusPair {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 7};
    Gtk::Label heading, detail;
  };

  void rebuild();
  void showStatus(VpnStatus status, Color color, const std::string& detail);
  void syncNotices();
  void placeCards(bool subscriptionEnded);
  void openSettings();
  void openServers();
  bool onWindowState(GdkEventWindowState* event);
  Task<void> maybeTour();

  PageContext& ctx;
  AppState& state;

  Gtk::Overlay overlay;
  Gtk::ScrolledWindow scroll;
  CappedWidth capped{kPageColumnMaxWidth};
  Gtk::Box list{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box topRow{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button settings;
  IconView settingsIcon;
  ConnectRing connectRing;
  Gtk::Stack statusStack;
  StatusPair pairs[2];
  int shownPair = 0;
  std::optional<VpnStatus> shownStatus;
  WhitelistToggle whitelist;
  Gtk::Box notices{Gtk::ORIENTATION_VERTICAL, 12};
  std::unique_ptr<NoticeCard> notice;
  std::unique_ptr<UpdateCard> updateView;
  std::unique_ptr<AnnouncementCard> announcementView;
  ServerCard server;
  std::unique_ptr<SubscriptionCard> subscription;
  ProgressSpinner spinner;

  bool isRefreshing = false;
  bool tourOffered = false;
  sigc::connection windowState;
  CoalescedListening listening;
  PageTasks tasks;
};

}  // namespace quorvel
