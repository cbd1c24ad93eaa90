#pragma once
// Adding an employee: the work e-mail and an optional name or department.
// The backend checks the address; its refusal shows inside the dialog, which
// stays open with the fields as they were.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "kit/data/page_tasks.h"
#include "kit/data/writes.h"
#include "kit/overlay/modal.h"
#include "runtime/one_shot.h"

namespace quorvel {

class ApiClient;

class AddEmployeeDialog : public Modal {
 public:
  // `employeeDevices`: the device limit each employee account gets.
  // The addition goes through `writes`: once asked, it ends on the server.
  AddEmployeeDialog(ApiClient& api, Writes& writes, long long employeeDevices);
  ~AddEmployeeDialog() override;

  // True once the employee was added; false for any other way out.
  OneShot<bool> answer() const { return result; }

 protected:
  void onClosing() override { result.set(false); }

 private:
  Task<void> submit();
  void refresh();

  ApiClient& api;
  Writes& writes;
  long long devicesEach;
  bool busy = false;
  std::optional<std::string> error;
  OneShot<bool> result;

  Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label heading, note;
  Gtk::Entry email, name;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Button cancel, confirm;
  PageTasks tasks;
};

}  // namespace quorvel
