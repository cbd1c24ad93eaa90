#pragma once
// A list that loads its rows: a LoadView of the items, whose empty state
// shows when nothing came. A list that grows with the data makes rows only
// for what is on screen (the kit's VirtualList): give it one row maker
// instead of a filler.
#include <cstddef>
#include <memory>
#include <vector>

#include "kit/data/load_view.h"
#include "kit/layout/virtual_list.h"

namespace quorvel {

using LoadListView = LoadViewBase;

template <class T>
class LoadList : public LoadView<std::vector<T>> {
 public:
  using Loader = std::function<Task<std::vector<T>>()>;
  // Builds the rows for the items into the box (after clearing it).
  using Filler = std::function<void(Gtk::Box& rows, const std::vector<T>& items)>;
  // Makes the row of one item.
  using MakeRow = std::function<std::unique_ptr<Gtk::Widget>(const T& item)>;

  LoadList(Loader loader, Filler filler)
      : LoadView<std::vector<T>>(std::move(loader), [filler = std::move(filler)](Gtk::Box& rows, const std::vector<T>& items) {
          // The rows are managed: deleting one takes it out of the box.
          for (Gtk::Widget* w : rows.get_children()) delete w;
          filler(rows, items);
        }) {
    this->emptyWhen = [](const std::vector<T>& items) { return items.empty(); };
    rows().set_name("rows");
  }

  // Rows made only while on screen, at least `rowHeight` high with `spacing`
  // between them. What the page packs into rows() before the list stays above it.
  LoadList(Loader loader, MakeRow make, int rowHeight, int spacing)
      : LoadView<std::vector<T>>(std::move(loader), [this](Gtk::Box&, const std::vector<T>& items) {
          virtualRows->setCount(items.size());
        }) {
    this->emptyWhen = [](const std::vector<T>& items) { return items.empty(); };
    rows().set_name("rows");
    virtualRows = std::make_unique<VirtualList>(
        rowHeight, spacing,
        [this, make = std::move(make)](std::size_t i) {
          auto row = make(items()[i]);
          row->show_all();
          return row;
        },
        nullptr);
    virtualRows->set_name("virtual-rows");
    rows().pack_end(*virtualRows, false, false);
  }
  ~LoadList() override {
    if (virtualRows) rows().remove(*virtualRows);
  }

  Gtk::Box& rows() { return this->content(); }
  // Drops the rows and loads anew behind the spinner (another filter).
  void reset() {
    if (virtualRows) virtualRows->setCount(0);
    else
      for (Gtk::Widget* w : rows().get_children()) delete w;
    LoadView<std::vector<T>>::reset();
  }
  // The list of rows made on screen (null for a filled list).
  VirtualList* virtualList() { return virtualRows.get(); }
  // Shows `items` as if they had been loaded (a local change).
  void setItems(std::vector<T> items) { this->set(std::move(items)); }
  // Builds the rows again from the loaded items (a filter changed).
  void refill() { this->present(); }
  const std::vector<T>& items() const {
    static const std::vector<T> none;
    return this->current() ? *this->current() : none;
  }

 private:
  std::unique_ptr<VirtualList> virtualRows;
};

}  // namespace quorvel
