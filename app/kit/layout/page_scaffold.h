#pragma once
// The frame of a page pushed over the home page: the page background, a
// header row with a back arrow that closes the page and the title (with room
// at its right end), and one scrolling column below. A page that gives a
// refresh action also refreshes by pulling past the top of the column (the
// spinner shows while it runs).
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/layout/capped_width.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/spinner.h"
#include "kit/data/page_tasks.h"
#include "runtime/task.h"

namespace quorvel {

// Space around a page's column, in logical pixels.
struct PageMargins {
  int sides = 22;
  int top = 8;
  int bottom = 28;
  // The column's widest, centred beyond it; 0: as wide as the page.
  int maxWidth = 0;
};

class PageScaffold : public AuroraBackground {
 public:
  PageScaffold(const std::string& title, std::function<void()> onBack, PageMargins margins = {});
  ~PageScaffold() override;

  // The scrolling column under the header.
  Gtk::Box& column() { return body; }
  // The right end of the header row (a count, a button).
  Gtk::Box& headerEnd() { return trailing; }
  Gtk::Button& backButton() { return back; }
  Gtk::ScrolledWindow& scroller() { return scroll; }
  std::string title() const { return heading.get_text(); }

  // Pulling past the top runs `action` with the spinner shown.
  void setRefresh(std::function<Task<void>()> action);
  // Runs the refresh action (pull, or the page's F5); once at a time.
  Task<void> refresh();
  bool refreshing() const { return isRefreshing; }
  Gtk::Widget& refreshSpinner() { return *spinner; }

 private:
  Gtk::Overlay overlay;
  Gtk::ScrolledWindow scroll;
  CappedWidth capped;
  Gtk::Box outer{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Button back;
  IconView backIcon;
  Gtk::Label heading;
  Gtk::Box trailing{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box body{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<ProgressSpinner> spinner;
  std::function<Task<void>()> refreshAction;
  bool isRefreshing = false;
  PageTasks tasks;
};

}  // namespace quorvel
