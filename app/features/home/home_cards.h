#pragma once
// The cards of the home page below the connect ring: the whitelist switch,
// the error notice, the update card, the announcement card, the server card
// and the subscription card. Each card shows what it is given; the home page
// feeds them from AppState.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "api/records.h"
#include "kit/widgets/flag_icon.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pill.h"
#include "kit/widgets/ping_badge.h"
#include "kit/widgets/progress_line.h"
#include "kit/widgets/text_button.h"
#include "kit/layout/notice_card.h"
#include "kit/data/page_tasks.h"
#include "kit/data/writes.h"
#include "runtime/task.h"
#include "vpn/server_info.h"
#include "vpn/vpn_engine.h"

namespace quorvel {

class HostServices;
class ServiceSite;

class AppState;
enum class RouteMode;

// The service's payment page.
std::string payPageUrl(const ServiceSite& service);

// Opens a web page in the desktop's browser through the host's URL opener.
void openInBrowser(const std::string& url);

// The whitelist-bypass switch on a card whose fill and outline follow it.
class WhitelistToggle : public Gtk::Box {
 public:
  explicit WhitelistToggle(std::function<void(bool)> onFlip);
  // `warnNoServers`: on, servers known, none of them for whitelists.
  void set(bool on, bool warnNoServers);

 private:
  std::function<void(bool)> flip;
  bool syncing = false;
  IconChip chip;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title, subtitle;
  Gtk::Switch sw;
};

// The offered update: title, note and "Обновить", or the download progress.
class UpdateCard : public GlassCard {
 public:
  // The download and the install go through `writes`: they end when the
  // card has gone.
  UpdateCard(AppState& state, HostServices& host, Writes& writes, AppUpdate update);
  const AppUpdate& offered() const { return update; }

  bool downloading() const { return progress.has_value(); }

  // What "Обновить" does; the button spawns it.
  Task<void> runUpdate();

 private:
  void refresh();

  AppState& state;
  HostServices& host;
  Writes& writes;
  AppUpdate update;
  std::optional<double> progress;       // none while idle
  std::optional<std::string> ownNote;  // none by default
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  IconView icon;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label title, note;
  TextButton updateBtn;
  ProgressLine bar;
  Gtk::Label progressLabel;
  Gtk::Button closeBtn;
  IconView closeIcon;
  PageTasks tasks;
};

class AnnouncementCard : public GlassCard {
 public:
  AnnouncementCard(std::function<void()> onClose);
  void set(const Announcement& a);

 private:
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  IconView icon;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label title, body;
  Gtk::Button closeBtn;
  IconView closeIcon;
};

// The server in use (or being chosen), its ping, one tap target.
class ServerCard : public GlassCard {
 public:
  explicit ServerCard(std::function<void()> onTap);
  void set(const std::optional<VpnServer>& server, const std::string& caption, std::optional<int> ping,
           bool measuring);

 private:
  Gtk::Button button;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box flagBox{Gtk::ORIENTATION_HORIZONTAL};
  FlagIcon flag{"", 22};
  IconView globeIcon;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label caption, name, variant;
  PingBadge badge;
  IconView chevronIcon;
};

class SubscriptionCard : public GlassCard {
 public:
  // The payment page lies on the mirror domain in use.
  SubscriptionCard(HostServices& host, const ServiceSite& service);
  void set(const Account& account, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

 private:
  HostServices& host;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box iconBox{Gtk::ORIENTATION_HORIZONTAL};
  IconView stateIcon;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label heading, email, devices;
  Pill timeLeft{metrics::timeLeftPill, palette::success};
  GradientButton pay;
};

}  // namespace quorvel
