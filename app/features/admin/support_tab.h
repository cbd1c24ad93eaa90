#pragma once
// "Поддержка": the staff side of the support desk. Counters, a search by
// e-mail or subject (400 ms after the last key), five status filters and
// every user's tickets; a ticket opens the staff chat, and the list loads
// again when that closes.
#include <gtkmm/box.h>

#include <optional>
#include <string>
#include <vector>

#include "api/admin_records.h"
#include "api/records.h"
#include "features/admin/admin_pieces.h"
#include "kit/controls/choice_chips.h"
#include "kit/controls/search_field.h"
#include "kit/data/load_list.h"
#include "kit/data/page_tasks.h"
#include "kit/layout/tab_scroll.h"

namespace quorvel {
struct PageContext;
}

namespace quorvel::admin {

// The status filters: the value sent and the chip's text, in chip order.
struct TicketFilter {
  const char* value;
  const char* label;
};
extern const TicketFilter kTicketFilters[5];

class AdminSupportTab : public TabScroll {
 public:
  explicit AdminSupportTab(PageContext& context);

  void load() { tickets.load(); }
  bool loading() const { return tickets.isLoading(); }
  const std::string& filter() const { return status; }
  // Makes `index` the filter (also the one already chosen): spinner, then load.
  void choose(int index);
  void openTicket(long long id);
  SearchField& searchField() { return search; }
  ChoiceChips& filterChips() { return chips; }
  LoadList<SupportTicket>& list() { return tickets; }

 private:
  Task<std::vector<SupportTicket>> fetch();
  void showCounters();

  PageContext& ctx;
  std::string status = "active";
  std::string query;
  std::optional<AdminSupportSummary> counters;
  Gtk::Box stats{Gtk::ORIENTATION_HORIZONTAL, 10};
  SearchField search;
  ChoiceChips chips;
  LoadList<SupportTicket> tickets;
  PageTasks tasks;
};

}  // namespace quorvel::admin
