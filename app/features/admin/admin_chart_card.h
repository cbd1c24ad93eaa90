#pragma once
// The overview's chart card: sign-ups or revenue per day over 7, 30 or 90
// days. Switching the series redraws; picking a period loads again from the
// spinner; a failure shows its sentence with "Повторить" in the chart's place.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/admin_records.h"
#include "features/admin/admin_format.h"
#include "features/admin/admin_pieces.h"
#include "kit/controls/bar_chart.h"
#include "kit/controls/segmented_control.h"
#include "kit/data/load_view.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/canvas.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/spinner.h"

namespace quorvel {
class ApiClient;
}

namespace quorvel::admin {

class AdminChartCard : public GlassCard {
 public:
  // `tell` shows a failed reload's sentence (the bars stay).
  explicit AdminChartCard(ApiClient& api, std::function<void(const std::string&)> tell = {});

  int period() const { return days; }
  Series series() const { return shown; }
  void setSeries(Series series);
  void setPeriod(int days);
  bool loading() const { return !perDay.isLoaded(); }
  LoadView<std::vector<AdminDay>>& view() { return perDay; }
  std::string headlineText() const { return headline.get_text(); }
  BarChart& chart() { return bars; }

 private:
  void redraw();

  ApiClient& api;
  int days = 30;
  Series shown = Series::signups;

  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box top{Gtk::ORIENTATION_HORIZONTAL, 8};
  SegmentedControl seriesSwitch;
  Gtk::MenuButton periodButton;
  Gtk::Label periodLabel;
  Gtk::Label headline, caption;
  BarChart bars{90};
  LoadView<std::vector<AdminDay>> perDay;
};

}  // namespace quorvel::admin
