/*
 * Assembles a page: a header with a back button, the title and a trailing box, above a body
 * column, inside a width cap, a scrolled window and an overlay that holds a refresh spinner.
 * Pulling past the top starts refresh as a page task when an action is set. refresh runs the
 * action with the spinner shown and returns at once while a run is in progress.
 */
#include "kit/layout/page_scaffold.h"

#include <gtkmm/adjustment.h>

#include "kit/icons/glyphs.h"
#include "kit/layout/pull_to_refresh.h"
#include "kit/widgets/label_style.h"
#include "runtime/async.h"

namespace quorvel {

PageScaffold::PageScaffold(const std::string& title, std::function<void()> onBack, PageMargins m)
    : capped(m.maxWidth), backIcon(glyphs::back(), 20, palette::mutedText) {
  get_style_context()->add_class("qv-page");
  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll.set_hexpand(true);
  scroll.set_vexpand(true);
  scroll.get_style_context()->add_class("qv-transparent");
  outer.set_margin_start(m.sides);
  outer.set_margin_end(m.sides);
  outer.set_margin_top(m.top);
  outer.set_margin_bottom(m.bottom);

  back.set_name("back");
  back.set_relief(Gtk::RELIEF_NONE);
  back.get_style_context()->add_class("qv-icon-button");
  back.add(backIcon);
  back.set_tooltip_text("Назад");
  back.get_accessible()->set_name("Назад");
  // The back callback moves into the handler; an empty one makes the button do nothing.
  back.signal_clicked().connect([fn = std::move(onBack)] {
    if (fn) fn();
  });
  heading.set_text(title);
  heading.set_name("page-title");
  heading.set_xalign(0);
  heading.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(heading, QvTheme::heading(21));
  header.set_margin_bottom(14);
  header.pack_start(back, false, false);
  header.pack_start(heading, true, true);
  header.pack_end(trailing, false, false);
  outer.pack_start(header, false, false);
  outer.pack_start(body, true, true);
  capped.add(outer);
  scroll.add(capped);
  scroll.set_can_focus(false);
  // ScrolledWindow::add wraps a child that cannot scroll itself in a viewport, which is the child
  // found here.
  if (auto* viewport = dynamic_cast<Gtk::Container*>(scroll.get_child())) {
    viewport->get_style_context()->add_class("qv-transparent");
    // Tab into a control below the fold scrolls it into view.
    viewport->set_focus_vadjustment(scroll.get_vadjustment());
  }
  pullToRefresh(scroll, [this] {
    // The action is checked at pull time, so setRefresh may come after construction.
    if (refreshAction) tasks.run(refresh(), "page refresh");
  });

  spinner = std::make_unique<ProgressSpinner>(28, 2.5, palette::accent, palette::surface);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_START);
  spinner->set_margin_top(14);
  // Keeps show_all from showing the spinner; only refresh shows it.
  spinner->set_no_show_all(true);
  spinner->get_accessible()->set_name("Обновление");
  overlay.add(scroll);
  overlay.add_overlay(*spinner);
  setChild(overlay);
  get_accessible()->set_name(title);
  show_all();
}

PageScaffold::~PageScaffold() = default;

void PageScaffold::setRefresh(std::function<Task<void>()> action) { refreshAction = std::move(action); }

Task<void> PageScaffold::refresh() {
  // A call while a run is going, or with no action set, ends at once, so runs never overlap.
  if (isRefreshing || !refreshAction) co_return;
  isRefreshing = true;
  spinner->show();
  // The local copy keeps the function alive while its task is awaited, even if setRefresh replaces
  // the member meanwhile.
  auto action = refreshAction;
  co_await action();
  isRefreshing = false;
  spinner->hide();
}

}  // namespace quorvel
