#pragma once
// The direct-apps picker: the programs running now and those chosen before,
// with a search, a count of the chosen ones in the header, and the choice
// saved whenever the page closes (also when nothing changed).
#include <gtkmm/label.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/controls/search_field.h"
#include "kit/data/load_list.h"
#include "kit/layout/notice_card.h"
#include "kit/layout/page_scaffold.h"
#include "shell/page_context.h"
#include "shell/page_hooks.h"
#include "vpn/installed_apps.h"

namespace quorvel {

class AppTile;

// The popular programs (mobile identifiers of the apps people usually send
// around the VPN); a desktop process rarely carries one of these names.
const std::set<std::string>& popularApps();

// The list as shown: filtered by `query` (trimmed, lower case, in the
// label), ordered ordinary programs first, then (without a query) by rank
// (chosen, popular, other) and label.
std::vector<InstalledApp> arrangeApps(std::vector<InstalledApp> apps, const std::set<std::string>& selected,
                                      const std::string& query);
// The loaded list with the chosen programs that are not running added.
std::vector<InstalledApp> mergeChosen(std::vector<InstalledApp> running, const std::vector<std::string>& chosen);

class AppsScreen : public PageScaffold, public PageHooks {
 public:
  explicit AppsScreen(PageContext& context);
  ~AppsScreen() override;

  void onPageClosing() override;

  LoadList<InstalledApp>& list() { return *apps; }
  SearchField& search() { return searchField; }

 private:
  void toggle(const std::string& appId);
  void fill(Gtk::Box& rows, const std::vector<InstalledApp>& items);
  void showCount();

  PageContext& ctx;
  std::set<std::string> chosen;
  std::vector<std::string> chosenOrder;  // as stored, for the merge
  std::string query;
  Gtk::Label count;
  Gtk::Label intro;
  SearchField searchField;
  NoticeCard notice;
  std::unique_ptr<LoadList<InstalledApp>> apps;
  std::vector<AppTile*> tiles;
  bool saved = false;
};

}  // namespace quorvel
