#pragma once
// "Обзор": eight metric cards, the chart card and the main server's card.
// Statistics and server figures load together; a failure shows above what
// an earlier load left on screen.
#include <gtkmm/box.h>
#include <gtkmm/grid.h>

#include <memory>
#include <optional>
#include <string>

#include "api/admin_records.h"
#include "features/admin/admin_chart_card.h"
#include "features/admin/admin_pieces.h"
#include "kit/data/page_tasks.h"

namespace quorvel {
class ApiClient;
}

namespace quorvel::admin {

class OverviewTab : public TabScroll {
 public:
  explicit OverviewTab(ApiClient& api);

  void load();
  bool loading() const { return tasks.running() > 0; }
  const std::optional<AdminStats>& stats() const { return statsRecord; }
  const std::optional<AdminSystem>& system() const { return systemRecord; }
  const std::string& error() const { return errorText; }
  AdminChartCard& chartCard() { return chart; }

 private:
  Task<void> fetch();
  void rebuild();
  // What the error card's "Повторить" does: load again, once the card that
  // was pressed has left its handler (loading replaces it).
  std::function<void()> retry() {
    return [this] { tasks.after(0, [this] { load(); }); };
  }

  ApiClient& api;
  std::optional<AdminStats> statsRecord;
  std::optional<AdminSystem> systemRecord;
  std::string errorText;

  Gtk::Box errorSlot{Gtk::ORIENTATION_VERTICAL};
  Loader loader;
  Gtk::Grid metrics;
  AdminChartCard chart;
  GlassCard serverCard{Insets::all(16)};
  Gtk::Box serverColumn{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box serverRows{Gtk::ORIENTATION_VERTICAL, 10};
  PageTasks tasks;
};

}  // namespace quorvel::admin
