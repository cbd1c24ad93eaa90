#include "kit/controls/retry_button.h"

namespace quorvel {

// A centred secondary button labelled "Повторить". Each click runs the retry action, if one is
// set.
RetryButton::RetryButton(std::function<void()> onRetry) : action(std::move(onRetry)) {
  set_label("Повторить");
  set_name("retry");
  get_style_context()->add_class("qv-secondary-button");
  set_halign(Gtk::ALIGN_CENTER);
  signal_clicked().connect([this] {
    if (action) action();
  });
}

}  // namespace quorvel
