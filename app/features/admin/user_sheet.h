#pragma once
// The actions on one user, in a bottom sheet: details, the subscription
// link, extending, device limits, the traffic counter, blocking and
// deleting. Every action but "Подробнее" runs the same way: a spinner while
// it runs; success closes the sheet with a message; a failure keeps the
// sheet open and says "Не получилось: " and why.
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "api/admin_records.h"
#include "features/admin/admin_pieces.h"
#include "kit/data/page_tasks.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/sheet.h"
#include "runtime/one_shot.h"

namespace quorvel {
class ApiClient;
class PageStack;
}  // namespace quorvel

namespace quorvel::admin {

// The device-limit dialog's answer.
struct LimitAnswer {
  enum Kind { dismissed, plan, number } kind = dismissed;
  long long limit = 0;
};

// "Лимит устройств": a number field and "По тарифу" / "Сохранить". Only a
// whole number from 1 to 100 is saved; anything else leaves the dialog open.
class DeviceLimitDialog : public Modal {
 public:
  explicit DeviceLimitDialog(const AdminUser& user);
  OneShot<LimitAnswer> answer() const { return result; }
  Gtk::Entry& field() { return entry; }
  Gtk::Button& planButton() { return plan; }
  Gtk::Button& saveButton() { return save; }

 protected:
  void onClosing() override { result.set(LimitAnswer{}); }

 private:
  void trySave();
  Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label heading, body, fieldLabel;
  Gtk::Entry entry;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Button plan, save;
  OneShot<LimitAnswer> result;
};

class UserSheet : public Sheet {
 public:
  UserSheet(ApiClient& api, PageStack& pages, AdminUser user);

  bool busy() const { return isBusy; }
  const AdminUser& user() const { return subject; }
  // Runs `operation` the way every chip does.
  // `write` goes to the application's writes: it ends even when the sheet
  // has gone.
  void run(Task<void> write, std::function<std::string()> message);

 private:
  Task<void> runNow(Task<void> write, std::function<std::string()> message);
  Task<void> editDeviceLimit();
  Task<void> confirmDelete();
  void rebuildActions();
  Gtk::Button* chip(const std::string& text, Color color, std::function<void()> onTap);

  ApiClient& api;
  PageStack& pages;
  AdminUser subject;
  bool isBusy = false;
  Gtk::Box header{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box content{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label title;
  Gtk::Box info{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box actionSlot{Gtk::ORIENTATION_VERTICAL};
  PageTasks tasks;
};

}  // namespace quorvel::admin
