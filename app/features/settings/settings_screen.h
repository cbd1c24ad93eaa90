#pragma once
// The settings page, pushed over the home page: the route mode, the tiles
// (the tour again, support, the referral offer, the site, the corporate and
// staff pages where they apply), signing out, and the application's version.
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "features/settings/desktop_switches.h"
#include "features/settings/route_modes.h"
#include "kit/layout/list_row.h"
#include "kit/layout/page_scaffold.h"
#include "runtime/change_notifier.h"
#include "kit/data/page_tasks.h"
#include "shell/page_context.h"
#include "shell/page_hooks.h"
#include "kit/widgets/kicker.h"

namespace quorvel {

class SettingsTile;

// "Учётки сотрудников: <owned> из <seats>" or, without seats, "Устройства
// сотрудников: <used> из <limit>" summed over the wards.
std::string corpSubtitle(int seats, const std::vector<CorpWard>& wards);

class SettingsScreen : public PageScaffold, public PageHooks {
 public:
  explicit SettingsScreen(PageContext& context);
  ~SettingsScreen() override;


 private:
  void rebuild();
  void choose(RouteMode mode);
  void signOut();
  Task<void> signOutNow();
  void setStartAtLogin(bool on);

  PageContext& ctx;
  Kicker routeCaption{"Маршрут"};
  RouteModes modes;
  Kicker desktopCaption{"Запуск и уведомления"};
  DesktopSwitches desktop;
  RowGroup tiles;
  std::unique_ptr<SettingsTile> tour, support, referral, site, corp, admin;
  RowGroup exitGroup;
  std::unique_ptr<SettingsTile> logout;
  Gtk::Label version;
  CoalescedListening listening;
  PageTasks tasks;
};

}  // namespace quorvel
