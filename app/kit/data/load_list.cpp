/*
 * The widget part of a loading list: a stack with four children named loading, error, empty and
 * rows. showPhase picks which one is visible. The error page holds a message and a retry button
 * that calls retry(). sentenceFor chooses the message to show for an exception.
 */
#include "kit/data/load_list.h"

#include "kit/widgets/ui.h"

namespace quorvel {

LoadListView::LoadListView() {
  get_style_context()->add_class("qv-load-list");
  // Children are not given a shared size, and size changes are interpolated, so the list takes the
  // height of the page on show and crossfades between them over 200 ms.
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(200);
  set_vhomogeneous(false);
  set_hhomogeneous(false);
  set_interpolate_size(true);

  spinner = std::make_unique<ProgressSpinner>(28, 2.5, palette::accent);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->set_margin_top(32);
  spinner->set_margin_bottom(32);
  spinner->set_name("loading");
  spinner->get_accessible()->set_name("Загрузка");
  // These child names are the ones showPhase switches between.
  add(*spinner, "loading");

  errorLabel.set_name("load-error");
  errorLabel.set_line_wrap(true);
  errorLabel.set_justify(Gtk::JUSTIFY_CENTER);
  errorLabel.get_style_context()->add_class("qv-load-error");
  retryButton.set_label("Повторить");
  retryButton.set_name("retry");
  retryButton.get_style_context()->add_class("qv-secondary-button");
  retryButton.set_halign(Gtk::ALIGN_CENTER);
  retryButton.signal_clicked().connect([this] { retry(); });
  errorBox.set_valign(Gtk::ALIGN_CENTER);
  errorBox.set_margin_top(32);
  errorBox.set_margin_bottom(32);
  errorBox.pack_start(errorLabel, false, false);
  errorBox.pack_start(retryButton, false, false);
  add(errorBox, "error");

  empty = std::make_unique<EmptyState>();
  add(*empty, "empty");

  rowBox.set_name("rows");
  add(rowBox, "rows");
  show_all();
  // Loading is shown first, until a phase is chosen.
  set_visible_child("loading");
}

LoadListView::~LoadListView() = default;

void LoadListView::setRetry(bool offered) {
  // The no-show-all flag keeps a hidden retry button hidden when a parent calls show_all.
  retryButton.set_no_show_all(!offered);
  retryButton.set_visible(offered);
}

void LoadListView::showPhase(Phase phase) {
  // The phase is recorded before the child is switched.
  shown = phase;
  switch (phase) {
    case Phase::loading: set_visible_child("loading"); break;
    case Phase::error: set_visible_child("error"); break;
    case Phase::empty: set_visible_child("empty"); break;
    case Phase::rows: set_visible_child("rows"); break;
  }
}

void LoadListView::showError(const std::string& sentence) {
  errorLabel.set_text(sentence);
  showPhase(Phase::error);
}

std::string LoadListView::sentenceFor(const std::exception& e) const {
  // A fixed error, when set, replaces the message built from the exception with userText.
  if (fixedError) return *fixedError;
  return userText(e);
}

}  // namespace quorvel
