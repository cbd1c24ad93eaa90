#pragma once
// The route-mode card: "Умный", "Свой", "Выключен", the chosen one tinted in
// its colour with a filled radio mark; under "Свой", while it is chosen, the
// button that opens the program list.
#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/widgets/glass_card.h"
#include "kit/widgets/icons.h"
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include "state/app_state.h"

namespace quorvel {

class ListRow;
class RadioMark;

// "<n> приложение" / "приложения" / "приложений" by the Russian plural rule.
std::string appsPlural(long long n);

class RouteModes : public GlassCard {
 public:
  // `onChoose` runs when the person picks a mode; `onPickApps` for the
  // program-list button.
  RouteModes(std::function<void(RouteMode)> onChoose, std::function<void()> onPickApps);
  ~RouteModes() override;

  // Shows `mode` as chosen, with `apps` programs stored.
  // `fullTunnel`: false where the full tunnel is not installed, so that no
  // program can go around the VPN by itself (the "custom" mode says so).
  void set(RouteMode mode, size_t apps, bool fullTunnel = true);

  ListRow& option(RouteMode mode);

 private:
  struct Option;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 2};
  std::unique_ptr<Option> options[3];
  Gtk::Button apps;
  Gtk::Box appsRow{Gtk::ORIENTATION_HORIZONTAL, 6};
  IconView appsIcon;
  Gtk::Label appsLabel;
};

}  // namespace quorvel
