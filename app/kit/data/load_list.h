#pragma once
// A list that loads its rows: a LoadView of the items, whose empty state
// shows when nothing came.
#include <vector>

#include "kit/data/load_view.h"

namespace quorvel {

using LoadListView = LoadViewBase;

template <class T>
class LoadList : public LoadView<std::vector<T>> {
 public:
  using Loader = std::function<Task<std::vector<T>>()>;
  // Builds the rows for the items into the box (after clearing it).
  using Filler = std::function<void(Gtk::Box& rows, const std::vector<T>& items)>;

  LoadList(Loader loader, Filler filler)
      : LoadView<std::vector<T>>(std::move(loader), [filler = std::move(filler)](Gtk::Box& rows, const std::vector<T>& items) {
          // The rows are managed: deleting one takes it out of the box.
          for (Gtk::Widget* w : rows.get_children()) delete w;
          filler(rows, items);
        }) {
    this->emptyWhen = [](const std::vector<T>& items) { return items.empty(); };
    rows().set_name("rows");
  }

  Gtk::Box& rows() { return this->content(); }
  // Drops the rows and loads anew behind the spinner (another filter).
  void reset() {
    for (Gtk::Widget* w : rows().get_children()) delete w;
    LoadView<std::vector<T>>::reset();
  }
  // Shows `items` as if they had been loaded (a local change).
  void setItems(std::vector<T> items) { this->set(std::move(items)); }
  // Builds the rows again from the loaded items (a filter changed).
  void refill() { this->present(); }
  const std::vector<T>& items() const {
    static const std::vector<T> none;
    return this->current() ? *this->current() : none;
  }
};

}  // namespace quorvel
