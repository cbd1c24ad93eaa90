/*
 * ListRow is a toggle button laid out as a leading slot, a title and subtitle, and a trailing
 * area. Its pressed state is never left to the click; it is reset from isChoice and isChosen,
 * which only setChoice and setCheck change, and onActivate fires only while the row is active. An
 * optional mark is painted as a tinted rounded box beneath the button's own drawing, fading in and
 * out. RowGroup stacks rows in a card with an inset divider before each one, showing a divider
 * only between visible rows.
 */
#include "kit/layout/list_row.h"

#include <gtkmm/separator.h>

#include <algorithm>

#include <gtk/gtk.h>

#include "kit/widgets/glass_card.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/paint.h"

namespace quorvel {

namespace {
constexpr int kDividerInset = 56;
}

ListRow::ListRow(const std::string& title, const std::string& subtitle) : markFade(*this, 200) {
  set_relief(Gtk::RELIEF_NONE);
  set_mode(true);
  atk_object_set_role(get_accessible()->gobj(), ATK_ROLE_PUSH_BUTTON);
  get_style_context()->add_class("qv-list-row");
  titleLabel.set_xalign(0);
  titleLabel.set_line_wrap(true);
  titleLabel.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  titleLabel.set_name("row-title");
  subtitleLabel.set_xalign(0);
  subtitleLabel.set_line_wrap(true);
  subtitleLabel.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  subtitleLabel.set_name("row-subtitle");
  // The empty subtitle stays hidden through the show_all below until setSubtitle shows it.
  subtitleLabel.set_no_show_all(true);
  styleLabel(titleLabel, QvTheme::body(15, 700));
  styleLabel(subtitleLabel, QvTheme::body(12.5, 400, palette::mutedText));
  texts.set_valign(Gtk::ALIGN_CENTER);
  titleRow.pack_start(titleLabel, false, false);
  texts.pack_start(titleRow, false, false);
  texts.pack_start(subtitleLabel, false, false);
  leading.set_valign(Gtk::ALIGN_CENTER);
  trailing.set_valign(Gtk::ALIGN_CENTER);
  row.pack_start(leading, false, false);
  row.pack_start(texts, true, true);
  row.pack_end(trailing, false, false);
  add(row);
  signal_clicked().connect([this] {
    // set_active in syncActive emits clicked again, and this flag drops that nested emission.
    if (syncing) return;
    // The pressed state is ours to keep, not the press's to flip.
    syncActive();
    // An inactive row still resets its pressed state but runs nothing.
    if (reacts && onActivate) onActivate();
  });
  show_all();
  leading.set_visible(false);
  setTitle(title);
  setSubtitle(subtitle);
}

void ListRow::describe() {
  get_accessible()->set_name(titleLabel.get_text());
  get_accessible()->set_description(subtitle());
}

void ListRow::setTitle(const std::string& title) {
  titleLabel.set_text(title);
  describe();
}

void ListRow::setSubtitle(const std::string& subtitle) {
  subtitleLabel.set_text(subtitle);
  subtitleLabel.set_visible(!subtitle.empty());
  describe();
}

void ListRow::syncActive() {
  syncing = true;
  set_active(isChoice && isChosen);
  syncing = false;
}

void ListRow::setChoice(bool chosen) {
  // The role is set only on the first call to setChoice or setCheck; later calls of either keep
  // that role.
  if (!isChoice) atk_object_set_role(get_accessible()->gobj(), ATK_ROLE_RADIO_BUTTON);
  isChoice = true;
  isChosen = chosen;
  syncActive();
}

void ListRow::setCheck(bool ticked) {
  if (!isChoice) atk_object_set_role(get_accessible()->gobj(), ATK_ROLE_CHECK_BOX);
  isChoice = true;
  isChosen = ticked;
  syncActive();
}

void ListRow::setMark(std::optional<Mark> m) {
  bool had = mark.has_value();
  mark = m;
  // shownMark keeps the last mark once it is cleared, so the fade-out still has its colours and
  // radius.
  if (m) shownMark = *m;
  // The fade runs only when a mark appears or goes. Replacing one mark with another just redraws
  // at the current fade.
  if (had != bool(m)) markFade.animateTo(m ? 1.0 : 0.0);
  queue_draw();
}

bool ListRow::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  double t = markFade.value();
  if (t > 0) {
    cairo_t* cr = ctx->cobj();
    double w = get_allocated_width(), h = get_allocated_height();
    // The half-pixel inset puts the 1-wide outline on pixel centres. Fill and outline opacities
    // scale with the fade, so 0.2 at t = 0.5 paints 0.1.
    paint::roundedRect(cr, 0.5, 0.5, w - 1, h - 1, shownMark.radius);
    shownMark.color.withOpacity(shownMark.fill * t).setSource(cr);
    cairo_fill_preserve(cr);
    shownMark.color.withOpacity(shownMark.outline * t).setSource(cr);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  // Because it is painted first, the mark sits under the button's own drawing.
  return Gtk::ToggleButton::on_draw(ctx);
}

void ListRow::setTitleStyle(const TextStyle& style) { styleLabel(titleLabel, style); }
void ListRow::setSubtitleStyle(const TextStyle& style) { styleLabel(subtitleLabel, style); }

void ListRow::setLeading(Gtk::Widget& widget) {
  // Earlier leading widgets are removed so the slot holds one at a time. The slot stays hidden
  // from the constructor until the first call here.
  for (Gtk::Widget* w : leading.get_children()) leading.remove(*w);
  leading.pack_start(widget, false, false);
  widget.show();
  leading.show();
}

void ListRow::setActive(bool active) {
  reacts = active;
  // A row that does nothing is left out of Tab and pointer alike, but still
  // read out by assistive technology.
  set_can_focus(active);
  auto ctx = get_style_context();
  if (active) ctx->remove_class("qv-list-row-still");
  else ctx->add_class("qv-list-row-still");
  set_focus_on_click(active);
}

RowGroup::RowGroup() : GlassCard(Insets::symmetric(6, 4)) {
  get_style_context()->add_class("qv-row-group");
  setChild(column);
  show_all();
}

void RowGroup::add(Gtk::Widget& row) {
  // rows[i] and dividers[i] pair up by index, and each divider is packed just above its row.
  rows.push_back(&row);
  auto divider = std::make_unique<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->set_margin_start(kDividerInset);
  // Shown and hidden here alone: a show_all() above must not bring back a
  // row that its condition hides.
  divider->set_no_show_all(true);
  row.set_no_show_all(true);
  row.show();
  column.pack_start(*divider, false, false);
  column.pack_start(row, false, false);
  dividers.push_back(std::move(divider));
  sync();
}

void RowGroup::setRowVisible(Gtk::Widget& row, bool visible) {
  row.set_visible(visible);
  sync();
}

int RowGroup::shownRows() const {
  return int(std::count_if(rows.begin(), rows.end(), [](Gtk::Widget* r) { return r->get_visible(); }));
}

void RowGroup::sync() {
  bool first = true;
  for (size_t i = 0; i < rows.size(); ++i) {
    bool shown = rows[i]->get_visible();
    // A divider shows only when its row is shown and an earlier row is too: rows hidden, shown,
    // shown give dividers off, off, on.
    dividers[i]->set_visible(shown && !first);
    if (shown) first = false;
  }
}

}  // namespace quorvel
