#pragma once
// The employee screen of a corporate account. An owner sees the seats in
// use, adds employees, switches them off and on, deletes them and detaches
// single devices; an account that only looks after work accounts sees their
// devices and may detach them. Everything on it comes from one load, which
// runs when the page opens, on its refresh button and after every change.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/records.h"
#include "kit/data/page_tasks.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/gradient_button.h"
#include "runtime/task.h"

namespace quorvel {

struct PageContext;

class CorpScreen : public AuroraBackground {
 public:
  explicit CorpScreen(PageContext& context);
  ~CorpScreen() override;

  // Wards, the seat figures (which may fail silently) and each ward's
  // devices, stored together; any other failure becomes the error line.
  Task<void> load();

 private:
  void rebuild();
  std::unique_ptr<Gtk::Widget> wardCard(const CorpWard& ward);
  Task<void> add();
  Task<void> toggle(CorpWard ward);
  Task<void> remove(CorpWard ward);
  Task<void> drop(CorpWard ward, CorpDevice device);
  Task<void> wardAction(CorpWard ward, Task<void> write, std::string what);

  PageContext& ctx;
  std::optional<std::vector<CorpWard>> wards;
  std::optional<CorpInfo> info;
  std::map<long long, std::vector<CorpDevice>> devices;
  std::optional<std::string> error;
  std::optional<long long> busyDevice;
  std::optional<long long> busyWard;

  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box headerRow{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Button backButton, refreshButton;
  Gtk::Label heading, explanation, errorLine;
  GradientButton addButton;
  Gtk::Box body{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Widget> bodyContent;
  std::vector<std::unique_ptr<Gtk::Widget>> cards;
  PageTasks tasks;
};

}  // namespace quorvel
