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
#include "kit/data/page_tasks.h"

namespace quorvel {
class ApiClient;
class PageStack;
}  // namespace quorvel

namespace quorvel::admin {

class UsersTab : public TabScroll {
 public:
  UsersTab(ApiClient& api, PageStack& pages);

  void load();
  bool loading() const { return tasks.running() > 0; }
  SearchField& searchField() { return search; }
  // Opens the action sheet of `user`.
  void openSheet(const AdminUser& user);

 private:
  Task<void> fetch();
  void rebuild();
  // What the error card's "Повторить" does: load again, once the card that
  // was pressed has left its handler (loading replaces it).
  std::function<void()> retry() {
    return [this] { tasks.after(0, [this] { load(); }); };
  }

  ApiClient& api;
  PageStack& pages;
  std::optional<std::vector<AdminUser>> list;
  std::string errorText;
  SearchField search;
  Gtk::Box rows{Gtk::ORIENTATION_VERTICAL, 8};
  PageTasks tasks;
};

}  // namespace quorvel::admin
