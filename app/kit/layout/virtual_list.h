#pragma once
// A list that grows with the data but makes rows only for what is on screen.
// The list reserves the height of all rows inside the scrolled window around
// it, makes a row when it scrolls into view (a few more above and below) and
// destroys it when it has left. So 10 000 rows cost what a screenful costs,
// and a change to one item touches one row. A row made is measured at the
// list's width and keeps its own height; rows not made yet count as tall as
// the first one measured.
//
// The keyboard reaches every row: Tab enters the list at the row last
// focused (the first at the start), goes through the controls of a row that
// has several, and then leaves it; Up and Down, Page Up and Page Down, Home
// and End move through all rows, scrolling the row into view. A row that is
// no control itself takes the focus on its first control; rows without any
// stay out of the keyboard's way. Each row keeps its own accessible name;
// the list reads as a list.
#include <gtkmm/adjustment.h>
#include <gtkmm/container.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class VirtualList : public Gtk::Container {
 public:
  // Makes the row of item `index`.
  using MakeRow = std::function<std::unique_ptr<Gtk::Widget>(std::size_t index)>;
  // Brings an existing row up to date with its item.
  using UpdateRow = std::function<void(std::size_t index, Gtk::Widget& row)>;

  // `rowHeight`: the least height of a row (rows are as tall as they ask,
  // and the first row made tells how tall the others probably are);
  // `spacing` between rows.
  VirtualList(int rowHeight, int spacing, MakeRow make, UpdateRow update);
  ~VirtualList() override;

  // A new set of items: every row is made again as it comes into view.
  void setCount(std::size_t count);
  std::size_t count() const { return items; }
  // Item `index` changed: its row, when it exists, is brought up to date.
  void refresh(std::size_t index);
  // Every existing row is brought up to date (rows out of view cost nothing).
  void refreshAll();

  // The rows that exist now, by index (rows on screen and a few around).
  const std::map<std::size_t, std::unique_ptr<Gtk::Widget>>& rows() const { return made; }
  Gtk::Widget* rowAt(std::size_t index) const;
  // The range of items on screen now: [first, last); empty when nothing shows.
  std::pair<std::size_t, std::size_t> visibleRange() const;
  // Scrolls item `index` into view, makes its row and gives it the focus.
  void focusRow(std::size_t index);
  std::optional<std::size_t> focusedRow() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_key_press_event(GdkEventKey* event) override;
  void on_hierarchy_changed(Gtk::Widget* previousTop) override;

 private:
  // Where row `index` starts, and how tall it is (measured or guessed).
  int rowTop(std::size_t index) const;
  int heightOf(std::size_t index) const;
  // The row that covers `y` (the last for a `y` below them all).
  std::size_t rowAtY(int y) const;
  int totalHeight() const;
  void updateTops() const;
  void measureRow(std::size_t index, Gtk::Widget& row);
  // The part of the list inside the scrolled window's view, in list pixels.
  std::pair<int, int> viewBand() const;
  // Makes the rows of the band (plus a margin) and drops the others.
  void syncRows();
  void placeRows();
  Gtk::Widget& ensureRow(std::size_t index);
  void measureRows();
  bool takesFocus(Gtk::Widget& row) const;
  void dropRow(std::size_t index);
  void scrollTo(std::size_t index);
  void findScroller();

  int leastH;
  int rowH;  // the guess for rows not measured
  int gap;
  // Measured heights at the width `measuredWidth` (0: not measured yet).
  std::vector<int> heights;
  int measuredWidth = 0;
  mutable std::vector<int> tops;
  mutable bool topsStale = true;
  // A row given the focus stays in view while the rows around it find
  // their heights (each one measured can move it).
  std::optional<std::size_t> keepInView;
  bool heightsChanged = false;
  MakeRow makeRow;
  UpdateRow updateRow;
  std::size_t items = 0;
  std::map<std::size_t, std::unique_ptr<Gtk::Widget>> made;
  std::size_t lastFocused = 0;
  bool measured = false;
  Glib::RefPtr<Gtk::Adjustment> vadj;
  sigc::connection scrolled;
};

}  // namespace quorvel
