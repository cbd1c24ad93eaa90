/*
 * A revealer at the bottom centre holding one wrapping label. show() sets the label and the
 * accessible name, reveals it and starts the timer that hides it again; dismiss() stops that timer
 * and hides at once.
 */
#include "kit/overlay/message_bar.h"

#include <gtk/gtk.h>

namespace quorvel {

MessageBar::MessageBar() {
  set_name("message-bar");
  label.set_line_wrap(true);
  label.set_name("message-text");
  label.get_style_context()->add_class("qv-message-text");
  add(label);
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  set_valign(Gtk::ALIGN_END);
  set_halign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("qv-message-bar");
  atk_object_set_role(get_accessible()->gobj(), ATK_ROLE_NOTIFICATION);
  label.show();
  set_reveal_child(false);
}

MessageBar::~MessageBar() = default;

void MessageBar::show(const std::string& text, unsigned ms) {
  label.set_text(text);
  get_accessible()->set_name(text);
  // Qualified, since show(text, ms) hides the base show().
  Gtk::Revealer::show();
  set_reveal_child(true);
  timer.start(ms, [this] { set_reveal_child(false); });
}

void MessageBar::dismiss() {
  timer.stop();
  set_reveal_child(false);
}

}  // namespace quorvel
