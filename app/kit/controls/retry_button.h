#pragma once
// "Повторить" under a failure: the one retry control of every view that
// loads something.
#include <gtkmm/button.h>

#include <functional>

namespace quorvel {

class RetryButton : public Gtk::Button {
 public:
  explicit RetryButton(std::function<void()> onRetry = {});
  void setOnRetry(std::function<void()> fn) { action = std::move(fn); }

 private:
  std::function<void()> action;
};

}  // namespace quorvel
