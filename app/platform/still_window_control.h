#pragma once
// Window operations that do nothing: for the module running without the host
// (widget tests, pictures), where there is no window to act on.
#include "platform/window_control.h"

namespace quorvel {

class StillWindowControl : public WindowControl {
 public:
  explicit StillWindowControl(bool maximized = false) : maximized(maximized) {}
  void hideSystemTitleBar() override {}
  bool isFullScreen() const override { return false; }
  void leaveFullScreen() override {}
  bool isMaximized() const override { return maximized; }
  bool isMinimized() const override { return false; }
  void setMinimumSize(int, int) override {}
  void setBackgroundColor(Rgba) override {}
  void setTitle(const char*) override {}
  void show() override {}
  void focus() override {}
  void startMove(int, int, int, unsigned) override {}
  void startResize(WindowEdge, int, int, int, unsigned) override {}
  void maximize() override {}
  void restore() override {}
  void minimize() override {}
  void close() override {}
  unsigned onMaximizedChanged(std::function<void(bool)>) override { return 0; }
  void forgetMaximizedHandler(unsigned) override {}

 private:
  bool maximized;
};

}  // namespace quorvel
