/*
 * EmptyState stacks an icon, a bold heading and a muted body, all centred. set() refreshes all
 * three, hiding the icon when it is empty and the body when its text is.
 */
#include "kit/layout/empty_state.h"

#include "kit/widgets/ui.h"

namespace quorvel {

EmptyState::EmptyState(const std::string& title, const std::string& text, Icon i)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), icon(Icon(), 36, palette::mutedText) {
  set_name("empty-state");
  get_style_context()->add_class("qv-empty-state");
  set_valign(Gtk::ALIGN_CENTER);
  set_margin_top(32);
  set_margin_bottom(32);
  icon.set_halign(Gtk::ALIGN_CENTER);
  heading.set_justify(Gtk::JUSTIFY_CENTER);
  heading.set_line_wrap(true);
  styleLabel(heading, QvTheme::body(15, 700));
  body.set_justify(Gtk::JUSTIFY_CENTER);
  body.set_line_wrap(true);
  styleLabel(body, QvTheme::body(13, 400, palette::mutedText));
  pack_start(icon, false, false);
  pack_start(heading, false, false);
  pack_start(body, false, false);
  // show_all comes before set, so set's hiding of an empty icon or body is not undone.
  show_all();
  set(title, text, std::move(i));
}

void EmptyState::set(const std::string& title, const std::string& text, Icon i) {
  icon.set_visible(!i.empty());
  icon.setIcon(std::move(i));
  heading.set_text(title);
  body.set_text(text);
  body.set_visible(!text.empty());
}

}  // namespace quorvel
