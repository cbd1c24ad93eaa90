#pragma once
// The console tabs that are plain loading lists: "Серверы" (with how to add
// a server), "Заявки" (companies' requests with their status chips) and
// "Согласия" (searchable by e-mail). A reload keeps the rows on screen; a
// failed reload keeps them and says why in the message bar.
#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <memory>
#include <string>

#include "api/admin_records.h"
#include "features/admin/admin_pieces.h"
#include "kit/data/load_list.h"
#include "kit/data/page_tasks.h"
#include "kit/layout/tab_scroll.h"

namespace quorvel {
class ApiClient;
class PageStack;
}  // namespace quorvel

namespace quorvel::admin {

class AdminServersTab : public TabScroll {
 public:
  AdminServersTab(ApiClient& api, PageStack& pages);
  LoadList<AdminServer>& list() { return servers; }
  void reconnect(long long nodeId);

 private:
  Task<void> reconnectNow(long long nodeId);
  ApiClient& api;
  PageStack& pages;
  LoadList<AdminServer> servers;
  PageTasks tasks;
};

class AdminLeadsTab : public TabScroll {
 public:
  AdminLeadsTab(ApiClient& api, PageStack& pages);
  LoadList<AdminLead>& list() { return leads; }
  void move(long long leadId, const std::string& status);

 private:
  Task<void> moveNow(long long leadId, std::string status);
  ApiClient& api;
  PageStack& pages;
  LoadList<AdminLead> leads;
  PageTasks tasks;
};

class AdminConsentsTab : public TabScroll {
 public:
  AdminConsentsTab(ApiClient& api, PageStack& pages);
  LoadList<AdminConsent>& list() { return *consents; }
  Gtk::Entry& searchField() { return *search; }
  const std::string& filter() const { return submitted; }
  // Filters by `text` (trimmed): the list and its search field are made anew.
  void submit(const std::string& text);

 private:
  void build();
  ApiClient& api;
  PageStack& pages;
  std::string submitted;
  std::unique_ptr<Gtk::Entry> search;
  std::unique_ptr<LoadList<AdminConsent>> consents;
  PageTasks tasks;
};

}  // namespace quorvel::admin
