#pragma once
// The console's widget tests: a real ApiClient signed in as the staff
// account of the local backend, and helpers to find the tab's parts and
// count the requests it made.
#include <gtkmm/label.h>

#include <string>
#include <vector>

#include "support/ui/screens_harness.h"

namespace quorvel::test {

class ConsoleTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    backend();
    makeState();
    signIn("staff@quorvel.test");
    if (HasFatalFailure()) return;
    backend().clearRequests();
  }

  // How many requests on m1 went to `path` (query left out).
  int requestsTo(const std::string& path) {
    int n = 0;
    for (const auto& r : backend().requests("m1.localhost")["requests"])
      if (r.value("path", "") == path) ++n;
    return n;
  }
  // The query strings of the requests to `path`, in order.
  std::vector<std::string> queriesTo(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : backend().requests("m1.localhost")["requests"])
      if (r.value("path", "") == path) out.push_back(r.value("query", ""));
    return out;
  }
};

// Every descendant of `root` that is a T, in depth-first order.
template <class T>
std::vector<T*> allOf(Gtk::Widget& root) {
  std::vector<T*> out;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) walk(*child);
  };
  walk(root);
  return out;
}

// Every descendant named `name`.
inline std::vector<Gtk::Widget*> allNamed(Gtk::Widget& root, const std::string& name) {
  std::vector<Gtk::Widget*> out;
  for (Gtk::Widget* w : allOf<Gtk::Widget>(root))
    if (w->get_name() == name) out.push_back(w);
  return out;
}

// The texts of every visible label under `root`, in order.
inline std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> out;
  for (auto* l : allOf<Gtk::Label>(root))
    if (l->is_visible()) out.push_back(l->get_text());
  return out;
}

inline bool hasLabel(Gtk::Widget& root, const std::string& text) {
  for (const auto& t : labelTexts(root))
    if (t == text) return true;
  return false;
}

}  // namespace quorvel::test
