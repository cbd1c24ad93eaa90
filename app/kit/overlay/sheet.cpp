#include "kit/overlay/sheet.h"

#include <gtkmm/adjustment.h>

#include "kit/theme/theme.h"
#include "kit/widgets/paint.h"

namespace quorvel {

namespace {
constexpr int kInset = 10;
constexpr double kMaxShare = 0.85;
constexpr int kHandleWidth = 36, kHandleHeight = 4;
}  // namespace

Sheet::Sheet(const std::string& title) {
  get_style_context()->add_class("qv-sheet-layer");
  get_accessible()->set_name(title);
  box.set_name("sheet");
  box.get_style_context()->add_class("qv-sheet");
  box.set_valign(Gtk::ALIGN_END);
  box.set_halign(Gtk::ALIGN_FILL);
  box.set_margin_start(kInset);
  box.set_margin_end(kInset);
  box.set_margin_bottom(kInset);

  handle.set_size_request(kHandleWidth, kHandleHeight);
  handle.set_halign(Gtk::ALIGN_CENTER);
  handle.set_margin_top(10);
  handle.set_margin_bottom(6);
  handle.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    paint::roundedRect(cr->cobj(), 0, 0, kHandleWidth, kHandleHeight, 2);
    palette::border.setSource(cr->cobj());
    cr->fill();
    return true;
  });
  box.pack_start(handle, false, false);
  box.pack_start(headerSlot, false, false);

  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll.set_propagate_natural_height(true);
  // Tab goes to the controls inside; the list follows the focus.
  scroll.set_can_focus(false);
  scroll.get_style_context()->add_class("qv-transparent");
  box.pack_start(scroll, true, true);

  add(box);
  setPanel(box);
  show_all();
}

void Sheet::setHeader(Gtk::Widget& header) {
  for (Gtk::Widget* w : headerSlot.get_children()) headerSlot.remove(*w);
  headerSlot.pack_start(header, false, false);
  header.show();
}

void Sheet::setBody(Gtk::Widget& body) {
  if (scroll.get_child()) scroll.remove();
  scroll.add(body);
  if (auto* viewport = dynamic_cast<Gtk::Container*>(scroll.get_child())) {
    viewport->get_style_context()->add_class("qv-transparent");
    viewport->set_focus_vadjustment(scroll.get_vadjustment());
  }
  body.show();
}

void Sheet::setPanelHeight(int px) {
  if (px == fixedPanel) return;
  fixedPanel = px;
  box.set_size_request(-1, px > 0 ? px : -1);
  queue_resize();
}

void Sheet::on_size_allocate(Gtk::Allocation& a) {
  // The body may take what is left of 85 % of the window under the handle,
  // the header and the panel's own padding and outline.
  int headerMin = 0, headerNat = 0;
  headerSlot.get_preferred_height(headerMin, headerNat);
  auto style = box.get_style_context();
  Gtk::Border pad = style->get_padding(style->get_state());
  Gtk::Border line = style->get_border(style->get_state());
  int chrome = handle.get_margin_top() + kHandleHeight + handle.get_margin_bottom() + headerNat + pad.get_top() +
               pad.get_bottom() + line.get_top() + line.get_bottom();
  int limit = std::max(80, (fixedPanel > 0 ? fixedPanel : int(a.get_height() * kMaxShare)) - chrome);
  // The body's height at the width it gets (wrapped text is taller when
  // narrow), up to the limit; the scroller asks for that much. A panel of a
  // set height is filled whatever the contents: a taller body would push it
  // past that height.
  int want = limit;
  if (Gtk::Widget* content = scroll.get_child(); content && fixedPanel <= 0) {
    int width = a.get_width() - 2 * kInset - pad.get_left() - pad.get_right() - line.get_left() - line.get_right();
    int min = 0, nat = 0;
    content->get_preferred_height_for_width(std::max(1, width), min, nat);
    want = std::min(nat, limit);
  }
  if (limit != maxBody || want != bodyHeight) {
    maxBody = limit;
    bodyHeight = want;
    // The scroller refuses a maximum under its minimum at any moment: the
    // one that makes room goes first.
    const int oldMax = scroll.get_max_content_height();
    if (oldMax < 0 || want <= oldMax) {
      scroll.set_min_content_height(want);
      scroll.set_max_content_height(limit);
    } else {
      scroll.set_max_content_height(limit);
      scroll.set_min_content_height(want);
    }
  }
  Modal::on_size_allocate(a);
}

}  // namespace quorvel
