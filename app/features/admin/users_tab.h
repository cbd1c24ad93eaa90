#pragma once
// "Пользователи": a search by e-mail (400 ms after the last key), the users
// the backend answers with, and a sheet of actions for each. The list loads
// again whenever a user sheet closes.
#include <gtkmm/box.h>

#include <optional>
#include <string>
#include <vector>

#include "api/admin_records.h"
#include "features/admin/admin_pieces.h"
#include "kit/controls/search_field.h"
#include "kit/data/load_list.h"
#include "kit/data/page_tasks.h"
#include "kit/layout/tab_scroll.h"

namespace quorvel {
class ApiClient;
class PageStack;
}  // namespace quorvel

namespace quorvel::admin {

class UsersTab : public TabScroll {
 public:
  UsersTab(ApiClient& api, PageStack& pages);

  // Loads again; a newer search replaces the one still running.
  void load() { users.load(); }
  bool loading() const { return users.isLoading(); }
  SearchField& searchField() { return search; }
  LoadList<AdminUser>& list() { return users; }
  // Opens the action sheet of `user`.
  void openSheet(const AdminUser& user);

 private:
  ApiClient& api;
  PageStack& pages;
  SearchField search;
  LoadList<AdminUser> users;
  PageTasks tasks;
};

}  // namespace quorvel::admin
