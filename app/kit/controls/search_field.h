#pragma once
// A search field: a search icon, a hint, and the query handed on after a
// pause in typing (at once with no pause). The pending query dies with the
// field: nothing reaches a page that closed meanwhile.
#include <gtkmm/entry.h>

#include <functional>
#include <string>

#include "kit/data/timer.h"

namespace quorvel {

class SearchField : public Gtk::Entry {
 public:
  // `debounceMs` 0 hands on every change at once.
  explicit SearchField(const std::string& hint, unsigned debounceMs = 250);
  ~SearchField() override;

  void setOnQuery(std::function<void(const std::string& query)> fn) { onQuery = std::move(fn); }
  std::string query() const { return get_text(); }
  // Whether a query waits for the pause to end.
  bool pending() const { return timer.active(); }

 private:
  void changed();
  void deliver();
  unsigned debounce;
  Timer timer;
  std::function<void(const std::string&)> onQuery;
};

}  // namespace quorvel
