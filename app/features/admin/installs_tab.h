#pragma once
// "Установки": how many app installs there are and on what, for a period of
// 7, 30 or 90 days, with share lists and the daily chart of new installs.
#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "features/admin/admin_chart_card.h"
#include "features/admin/admin_pieces.h"
#include "kit/controls/choice_chips.h"
#include "kit/data/page_tasks.h"

namespace quorvel {
class ApiClient;
}

namespace quorvel::admin {

// A titled list of (name, count) rows with a bar each and "count · percent%";
// nothing at all for an empty list.
class Bars : public Gtk::Box {
 public:
  Bars(const std::string& title, const nlohmann::json& list);
};

class AdminInstallsTab : public Gtk::Stack {
 public:
  explicit AdminInstallsTab(ApiClient& api);

  void load();
  int period() const { return days; }
  bool loading() const { return tasks.running() > 0; }
  bool loaded() const { return document.has_value(); }
  void setPeriod(int days);

 private:
  Task<void> fetch();
  void rebuild();

  ApiClient& api;
  int days = 30;
  std::optional<nlohmann::json> document;
  std::string errorText;

  Gtk::Box waiting{Gtk::ORIENTATION_VERTICAL};
  Loader spinner;
  Gtk::Label errorLabel;
  RetryButton retry;
  TabScroll scroll;
  ChoiceChips periods;
  Gtk::Box figures{Gtk::ORIENTATION_VERTICAL, 12};
  PageTasks tasks;
};

}  // namespace quorvel::admin
