/*
 * A press box with a tap action: a left-button release or a key from PressBox runs tap(). When it
 * has visible focus, an accent outline is drawn over its content.
 */
#include "kit/controls/tap_card.h"

#include "kit/theme/palette.h"
#include "kit/widgets/paint.h"

namespace quorvel {

TapCard::TapCard(std::function<void()> onTap, const std::string& accessibleName) : action(std::move(onTap)) {
  // The box has no window of its own, so the card's background is drawn by its parent.
  set_visible_window(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  get_accessible()->set_name(accessibleName);
}

bool TapCard::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  // Taking focus on click lets the focus outline and keyboard taps follow the click.
  grab_focus();
  tap();
  return true;
}

bool TapCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  bool drawn = Gtk::EventBox::on_draw(cr);
  if (has_visible_focus()) {
    cairo_t* c = cr->cobj();
    // The outline is inset by 1 px with radius 20, drawn after the base content so it lies on top.
    paint::roundedRect(c, 1, 1, get_allocated_width() - 2, get_allocated_height() - 2, 20);
    palette::accent.setSource(c);
    cairo_set_line_width(c, 1.5);
    cairo_stroke(c);
  }
  return drawn;
}

}  // namespace quorvel
