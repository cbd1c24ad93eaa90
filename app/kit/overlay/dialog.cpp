/*
 * Builds a confirmation card on a Modal layer. The title and text name and describe the layer for
 * assistive technology. A vertical card holds the wrapped heading, the muted body and a
 * right-aligned row with the cancel and action buttons. The card is registered as the panel, so
 * only clicks outside it dismiss.
 */
#include "kit/overlay/dialog.h"

#include "kit/widgets/label_style.h"

namespace quorvel {

namespace {
constexpr int kCardWidth = 360;
}

Dialog::Dialog(const std::string& title, const std::string& text, const std::string& action, bool destructive) {
  get_style_context()->add_class("qv-dialog-layer");
  get_accessible()->set_name(title);
  get_accessible()->set_description(text);

  card.set_name("dialog");
  card.get_style_context()->add_class("qv-dialog-card");
  card.set_halign(Gtk::ALIGN_CENTER);
  card.set_valign(Gtk::ALIGN_CENTER);
  card.set_size_request(kCardWidth, -1);
  card.set_margin_start(20);
  card.set_margin_end(20);

  heading.set_text(title);
  heading.set_xalign(0);
  heading.set_line_wrap(true);
  styleLabel(heading, QvTheme::heading(18));
  body.set_text(text);
  body.set_xalign(0);
  body.set_line_wrap(true);
  body.set_max_width_chars(40);
  styleLabel(body, QvTheme::body(14, 400, palette::mutedText));

  cancel.set_label("Отмена");
  cancel.set_name("dialog-cancel");
  cancel.get_style_context()->add_class("qv-secondary-button");
  act.set_label(action);
  act.set_name("dialog-action");
  act.get_style_context()->add_class(destructive ? "qv-danger-button" : "qv-primary-button");
  cancel.signal_clicked().connect([this] { close(); });
  // The action stores true before close(), which then runs onClosing and its false; cancel goes
  // straight to close().
  act.signal_clicked().connect([this] {
    result.set(true);
    close();
  });
  buttons.set_halign(Gtk::ALIGN_END);
  buttons.set_margin_top(8);
  buttons.pack_start(cancel, false, false);
  buttons.pack_start(act, false, false);

  card.pack_start(heading, false, false);
  card.pack_start(body, false, false);
  card.pack_start(buttons, false, false);
  add(card);
  setPanel(card);
  show_all();
}

}  // namespace quorvel
