#pragma once
// "Установки": how many app installs there are and on what, for a period of
// 7, 30 or 90 days, with share lists and the daily chart of new installs.
#include <gtkmm/box.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "features/admin/admin_chart_card.h"
#include "features/admin/admin_pieces.h"
#include "kit/controls/choice_chips.h"
#include "kit/data/load_view.h"
#include "kit/layout/tab_scroll.h"

namespace quorvel {
class ApiClient;
class PageStack;
}  // namespace quorvel

namespace quorvel::admin {

// A titled list of (name, count) rows with a bar each and "count · percent%";
// nothing at all for an empty list.
class Bars : public Gtk::Box {
 public:
  Bars(const std::string& title, const nlohmann::json& list);
};

class AdminInstallsTab : public TabScroll {
 public:
  AdminInstallsTab(ApiClient& api, PageStack& pages);

  void load() { document.load(); }
  int period() const { return days; }
  bool loading() const { return document.isLoading(); }
  bool loaded() const { return document.isLoaded(); }
  void setPeriod(int days);
  LoadView<nlohmann::json>& view() { return document; }

 private:
  void showFigures(const nlohmann::json& doc);

  ApiClient& api;
  int days = 30;
  LoadView<nlohmann::json> document;
  ChoiceChips periods;
  Gtk::Box figures{Gtk::ORIENTATION_VERTICAL, 12};
};

}  // namespace quorvel::admin
