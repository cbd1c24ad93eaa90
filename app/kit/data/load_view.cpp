/*
 * Builds the stack every load view uses. The constructor adds four children by name: a centred
 * spinner, an error box with a wrapping label and retry button, the empty state, and the content
 * box. It starts on the spinner. showPhase records the phase and switches to the child of that
 * name. showError can put in a widget from the page's own factory instead of the label and button,
 * and failed picks between the error view and the page's reload callback.
 */
#include "kit/data/load_view.h"

#include "kit/widgets/spinner.h"

namespace quorvel {

LoadViewBase::LoadViewBase() {
  get_style_context()->add_class("qv-load-list");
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
  add(*spinner, "loading");

  errorLabel.set_name("load-error");
  errorLabel.set_line_wrap(true);
  errorLabel.set_justify(Gtk::JUSTIFY_CENTER);
  errorLabel.get_style_context()->add_class("qv-load-error");
  // Retrying calls the virtual load, so it runs whatever load the derived view defines.
  retryButton.setOnRetry([this] { load(); });
  errorBox.set_valign(Gtk::ALIGN_CENTER);
  errorBox.set_margin_top(32);
  errorBox.set_margin_bottom(32);
  errorBox.pack_start(errorLabel, false, false);
  errorBox.pack_start(retryButton, false, false);
  add(errorBox, "error");

  empty = std::make_unique<EmptyState>();
  add(*empty, "empty");

  contentBox.set_name("content");
  add(contentBox, "content");
  // A stack only switches to visible children, so all are shown first; the spinner is picked last
  // so it is what appears.
  show_all();
  set_visible_child("loading");
}

LoadViewBase::~LoadViewBase() = default;

void LoadViewBase::setRetry(bool offered) {
  // no_show_all keeps a button that is not offered hidden through any later show_all.
  retryButton.set_no_show_all(!offered);
  retryButton.set_visible(offered);
}

void LoadViewBase::showPhase(Phase phase) {
  shown = phase;
  switch (phase) {
    case Phase::loading: set_visible_child("loading"); break;
    case Phase::error: set_visible_child("error"); break;
    case Phase::empty: set_visible_child("empty"); break;
    case Phase::content: set_visible_child("content"); break;
  }
}

void LoadViewBase::showError(const std::string& sentence) {
  errorLabel.set_text(sentence);
  if (makeErrorView) {
    // The previous custom view leaves the box first; reassigning the pointer then destroys it.
    if (ownErrorView) errorBox.remove(*ownErrorView);
    ownErrorView = makeErrorView(sentence, [this] { load(); });
    for (Gtk::Widget* own : {static_cast<Gtk::Widget*>(&errorLabel), static_cast<Gtk::Widget*>(&retryButton)}) {
      own->set_no_show_all(true);
      own->hide();
    }
    errorBox.pack_start(*ownErrorView, true, true);
    ownErrorView->show_all();
  }
  showPhase(Phase::error);
}

void LoadViewBase::failed(const std::string& sentence, bool haveContent) {
  if (!haveContent) showError(sentence);
  else if (reloadFailed) reloadFailed(sentence);
}

std::string LoadViewBase::sentenceFor(const std::exception& e) const {
  if (fixedError) return *fixedError;
  return userText(e);
}

}  // namespace quorvel
