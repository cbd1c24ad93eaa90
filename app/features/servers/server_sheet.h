#pragma once
// The server picker: a bottom sheet over the home page with the automatic
// choice and the servers in their groups, live pings every 3 s while it is
// open, and the button that reloads the server list. In whitelist mode it
// only shows the whitelist servers and which one is in use.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/servers/refresh_sub_button.h"
#include "kit/data/page_tasks.h"
#include "kit/overlay/sheet.h"
#include "runtime/change_notifier.h"
#include "shell/page_context.h"
#include "vpn/server_info.h"

namespace quorvel {

class ListRow;
class ServerTile;
class VirtualList;

class ServerSheet : public Sheet {
 public:
  static constexpr unsigned kPingEveryMs = 3000;
  static constexpr unsigned kResultShownMs = 2200;

  explicit ServerSheet(PageContext& context);
  ~ServerSheet() override;

  RefreshSubButton& refreshButton() { return refresh; }
  // Starts a reload of the server list (what the refresh button does).
  void startRefresh();

 protected:
  void onClosing() override;

 private:
  // One group of servers in one list that makes rows only for what shows.
  struct Group {
    std::vector<VpnServer> servers;
    VirtualList* list = nullptr;
  };
  void rebuild();
  void fill();
  void updateTile(ServerTile& tile) const;
  std::vector<VpnServer> serversInView() const;
  void choose(std::optional<std::string> url);
  Task<void> runRefresh();
  Task<void> pingLoop();

  PageContext& ctx;
  Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title;
  RefreshSubButton refresh;
  Gtk::Box body{Gtk::ORIENTATION_VERTICAL, 6};
  std::vector<std::unique_ptr<Gtk::Widget>> parts;
  std::list<Group> groups;  // stable addresses: the lists' row makers point into them
  ServerTile* autoTile = nullptr;
  // What the list is made of (the state's list generation, whitelist mode);
  // the same shape: update in place.
  std::optional<std::pair<std::uint64_t, bool>> shape;
  std::optional<VpnServer> active;
  std::optional<std::string> chosen;
  CoalescedListening listening;
  PageTasks resultTimer;
  PageTasks tasks;
};

}  // namespace quorvel
