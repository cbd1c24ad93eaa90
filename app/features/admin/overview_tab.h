#pragma once
// "Обзор": eight metric cards, the chart card and the main server's card.
// Statistics and server figures load together; a failure before the first
// figures shows in place of the cards, a later one in the message bar.
#include <gtkmm/box.h>
#include <gtkmm/grid.h>

#include <memory>
#include <optional>
#include <string>

#include "api/admin_records.h"
#include "features/admin/admin_chart_card.h"
#include "features/admin/admin_pieces.h"
#include "kit/data/load_view.h"
#include "kit/layout/tab_scroll.h"

namespace quorvel {
class ApiClient;
class PageStack;
}  // namespace quorvel

namespace quorvel::admin {

class OverviewTab : public TabScroll {
 public:
  using Figures = std::pair<AdminStats, AdminSystem>;

  OverviewTab(ApiClient& api, PageStack& pages);

  void load() { figures.load(); }
  bool loading() const { return figures.isLoading(); }
  LoadView<Figures>& view() { return figures; }
  AdminChartCard& chartCard() { return chart; }

 private:
  void showMetrics(Gtk::Box& content, const AdminStats& stats);
  void showServer(const AdminSystem* system, const AdminStats* stats);

  ApiClient& api;
  LoadView<Figures> figures;
  AdminChartCard chart;
  GlassCard serverCard{Insets::all(16)};
  Gtk::Box serverColumn{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box serverRows{Gtk::ORIENTATION_VERTICAL, 10};
};

}  // namespace quorvel::admin
