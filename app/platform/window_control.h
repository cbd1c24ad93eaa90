#pragma once
// Control of the host's window, implemented by the host on its GtkWindow.
#include <functional>
#include <map>

namespace quorvel {

enum class WindowEdge { north, south, east, west, northEast, northWest, southEast, southWest };

struct Rgba {
  unsigned char r, g, b, a;
};

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Replace the system title bar by the module's own; window buttons stay usable.
  virtual void hideSystemTitleBar() = 0;
  virtual bool isFullScreen() const = 0;
  virtual void leaveFullScreen() = 0;
  virtual bool isMaximized() const = 0;
  virtual bool isMinimized() const = 0;
  virtual void setMinimumSize(int width, int height) = 0;
  virtual void setBackgroundColor(Rgba color) = 0;
  virtual void setTitle(const char* title) = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
  // Start a move or an edge resize driven by the pointer button `button` that
  // is down at root coordinates (x, y), at event time `time`.
  virtual void startMove(int button, int rootX, int rootY, unsigned time) = 0;
  virtual void startResize(WindowEdge edge, int button, int rootX, int rootY, unsigned time) = 0;
  virtual void maximize() = 0;
  virtual void restore() = 0;  // un-maximise, or de-iconify
  virtual void minimize() = 0;
  virtual void close() = 0;
  // Called whenever the window becomes maximised (true) or not (false),
  // until the returned subscription is forgotten.
  virtual unsigned onMaximizedChanged(std::function<void(bool)> handler) = 0;
  virtual void forgetMaximizedHandler(unsigned subscription) = 0;
};

}  // namespace quorvel
