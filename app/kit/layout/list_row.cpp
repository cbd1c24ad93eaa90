#include "kit/layout/list_row.h"

#include <gtkmm/separator.h>

#include <algorithm>

#include "kit/widgets/ui.h"

namespace quorvel {

namespace {
constexpr int kDividerInset = 56;
}

ListRow::ListRow(const std::string& title, const std::string& subtitle) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("qv-list-row");
  titleLabel.set_xalign(0);
  titleLabel.set_line_wrap(true);
  titleLabel.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  titleLabel.set_name("row-title");
  subtitleLabel.set_xalign(0);
  subtitleLabel.set_line_wrap(true);
  subtitleLabel.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  subtitleLabel.set_name("row-subtitle");
  subtitleLabel.set_no_show_all(true);
  styleLabel(titleLabel, QvTheme::body(15, 700));
  styleLabel(subtitleLabel, QvTheme::body(12.5, 400, palette::mutedText));
  texts.set_valign(Gtk::ALIGN_CENTER);
  texts.pack_start(titleLabel, false, false);
  texts.pack_start(subtitleLabel, false, false);
  leading.set_valign(Gtk::ALIGN_CENTER);
  trailing.set_valign(Gtk::ALIGN_CENTER);
  row.pack_start(leading, false, false);
  row.pack_start(texts, true, true);
  row.pack_end(trailing, false, false);
  add(row);
  signal_clicked().connect([this] {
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

void ListRow::setTitleStyle(const TextStyle& style) { styleLabel(titleLabel, style); }
void ListRow::setSubtitleStyle(const TextStyle& style) { styleLabel(subtitleLabel, style); }

void ListRow::setLeading(Gtk::Widget& widget) {
  for (Gtk::Widget* w : leading.get_children()) leading.remove(*w);
  leading.pack_start(widget, false, false);
  widget.show();
  leading.show();
}

void ListRow::setTrailing(Gtk::Widget& widget) {
  for (Gtk::Widget* w : trailing.get_children()) trailing.remove(*w);
  trailing.pack_start(widget, false, false);
  widget.show();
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
    dividers[i]->set_visible(shown && !first);
    if (shown) first = false;
  }
}

}  // namespace quorvel
