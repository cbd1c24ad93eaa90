#pragma once
// One row of a list that acts as a whole (a settings tile, a server, a
// program): a leading picture, a title with an optional subtitle, and
// something at the right end (a chevron, a badge, a radio mark). The whole
// row is one button: Tab reaches it, Enter and Space activate it, and its
// accessible name is its title (the subtitle is its description). A row that
// is one of several choices is a radio button and reads as checked when
// chosen; a marked row draws a tinted fill and outline (changes fade over
// 200 ms).
#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/widgets/animation.h"
#include "kit/widgets/glass_card.h"

namespace quorvel {

class ListRow : public Gtk::ToggleButton {
 public:
  explicit ListRow(const std::string& title, const std::string& subtitle = "");

  void setTitle(const std::string& title);
  void setSubtitle(const std::string& subtitle);  // "" hides it
  void setTitleStyle(const TextStyle& style);
  void setSubtitleStyle(const TextStyle& style);
  // The leading part (not owned: manage it or keep it).
  void setLeading(Gtk::Widget& widget);
  // What a press (pointer, Enter, Space) does.
  void setOnActivate(std::function<void()> action) { onActivate = std::move(action); }
  // Whether the row reacts at all (whitelist servers do not): a still row
  // ignores presses, has no hover look and is left out of Tab.
  void setActive(bool active);
  bool active() const { return reacts; }

  // Makes the row one of several choices (a radio button), chosen or not.
  void setChoice(bool chosen);
  // Makes the row a check box, ticked or not.
  void setCheck(bool ticked);
  bool chosen() const { return isChoice && isChosen; }

  // The tinted look of a chosen row: `color` at `fill` inside, at `outline`
  // around, with corner radius `radius`.
  struct Mark {
    Color color;
    double fill;
    double outline;
    double radius;
  };
  void setMark(std::optional<Mark> mark);
  bool marked() const { return mark.has_value(); }

  std::string title() const { return titleLabel.get_text(); }
  std::string subtitle() const { return subtitleLabel.get_visible() ? subtitleLabel.get_text().raw() : std::string(); }
  Gtk::Box& trailingBox() { return trailing; }
  // The line of the title: a badge may follow the title there.
  Gtk::Box& titleLine() { return titleRow; }

 private:
  void describe();
  void syncActive();
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box leading{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Box titleRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label titleLabel, subtitleLabel;
  Gtk::Box trailing{Gtk::ORIENTATION_HORIZONTAL, 8};
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  bool reacts = true;
  bool isChoice = false, isChosen = false, syncing = false;
  std::function<void()> onActivate;
  std::optional<Mark> mark;
  Mark shownMark{};
  Animation markFade;
};

// Rows in a card (inner spacing 6 × 4), separated by 1 px dividers of Border
// at 60 % that start 56 from the left edge. Dividers follow which rows are
// shown.
class RowGroup : public GlassCard {
 public:
  RowGroup();
  // Appends a row (not owned).
  void add(Gtk::Widget& row);
  // Shows or hides a row and puts the dividers between the shown ones.
  void setRowVisible(Gtk::Widget& row, bool visible);
  int shownRows() const;

 private:
  void sync();
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  std::vector<Gtk::Widget*> rows;
  std::vector<std::unique_ptr<Gtk::Widget>> dividers;
};

}  // namespace quorvel
