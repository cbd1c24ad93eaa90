#pragma once
// The referral sheet's content: how the invite bonus works, then the
// personal link with a copy button and the invite statistics. It asks the
// backend for the referral record as soon as it is built; a failure shows
// the error with "Повторить", a failed reload keeps the record and tells.
// A bottom sheet hosts it (showReferralSheet); closing the sheet cancels the
// request.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "api/records.h"
#include "kit/data/load_view.h"
#include "kit/data/page_tasks.h"
#include "kit/widgets/icons.h"
#include "runtime/task.h"

namespace quorvel {

class ApiClient;
class ServiceSite;
struct PageContext;

class ReferralSheet : public Gtk::Box {
 public:
  // `service` names the site the footnote points to; `tell` shows a failed
  // reload's sentence (the record stays).
  ReferralSheet(ApiClient& api, const ServiceSite& service, std::function<void(const std::string&)> tell = {});

  // Asks for the record again, replacing a request still running.
  void reload() { view.load(); }

  enum class Shown { loading, failed, loaded };
  Shown shown() const;
  LoadView<Referral>& loadView() { return view; }
  bool copied() const { return linkCopied; }

 protected:
  // A scrolled sheet asks for the height without a width; the wrapped texts
  // then answer with their one-line height. Answer for the width last given.
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void explain(long long bonusDays);
  void showRecord(const Referral& record);
  void copyLink();
  void setCopyLook();

  ApiClient& api;
  const ServiceSite& service;
  bool linkCopied = false;
  int laidOutWidth = 0;
  std::optional<Referral> record;

  Gtk::Label title, explanation;
  LoadView<Referral> view;
  Gtk::Box loaded{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box linkBox{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label link;
  Gtk::Button copy;
  Gtk::Box copyContent{Gtk::ORIENTATION_HORIZONTAL, 8};
  IconView copyIcon;
  Gtk::Label copyLabel;
  Gtk::Label stats, footnote;
  PageTasks tasks;
};

// Shows the sheet over the page in view.
void showReferralSheet(PageContext& context);

}  // namespace quorvel
