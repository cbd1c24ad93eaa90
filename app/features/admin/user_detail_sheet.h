#pragma once
// A user's devices, payments and consents in a tall sheet that opens at
// 70 % of the window and can be pulled up to 95 %. Single devices can be
// unlinked; the sheet then loads again, keeping the old document on screen
// until the new one arrives.
#include <gtkmm/box.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>

#include <nlohmann/json.hpp>

#include <string>

#include "features/admin/admin_pieces.h"
#include "kit/data/load_view.h"
#include "kit/data/page_tasks.h"
#include "kit/overlay/sheet.h"

namespace quorvel {
class ApiClient;
class PageStack;
}  // namespace quorvel

namespace quorvel::admin {

class UserDetailSheet : public Sheet {
 public:
  static constexpr double kOpenShare = 0.7;
  static constexpr double kMaxShare = 0.95;

  UserDetailSheet(ApiClient& api, PageStack& pages, long long userId);
  ~UserDetailSheet() override;

  bool loaded() const { return view.isLoaded(); }
  bool loading() const { return view.isLoading(); }
  double share() const { return heightShare; }
  // Pulls the sheet to `share` of the window's height (kept within 70–95 %).
  void setShare(double share);
  void load();
  void unlink(long long deviceId, const std::string& name);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Task<void> unlinkNow(long long deviceId, std::string name);
  void fill(Gtk::Box& content, const nlohmann::json& document);
  void applyHeight();

  ApiClient& api;
  PageStack& pages;
  long long id;
  double heightShare = kOpenShare;
  int windowHeight = 0;
  double dragStart = 0;
  Gtk::Box grip{Gtk::ORIENTATION_VERTICAL};
  Glib::RefPtr<Gtk::GestureDrag> drag;
  LoadView<nlohmann::json> view;
  PageTasks tasks;
};

// Opens the detail sheet of user `userId` over the page stack.
void showUserDetail(ApiClient& api, PageStack& pages, long long userId);

}  // namespace quorvel::admin
