#pragma once
// The frame of the frameless window: the application's own title bar above
// the page, a thin outline, and resizing from any edge.
//
// The title bar (42 high) holds, in its drag area, the logo, the wordmark and
// the connection status chip, then the minimise, maximise/restore and close
// buttons. Dragging the drag area moves the window; a double click there
// maximises or restores it. Every window operation goes to the WindowControl
// handed in (the host's plug-in in the application, a fake in tests).
//
// Parts are named for tests and tools: "title-bar", "drag-area",
// "status-chip" (its label "status-chip-text"), "minimize", "maximize",
// "close".
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include <optional>

typedef struct _GtkGesture GtkGesture;
typedef struct _GtkEventController GtkEventController;

#include "platform/window_control.h"
#include "kit/theme/theme.h"

namespace quorvel {

// What the status chip shows (the shell's statusChipLook gives it for a
// connection status).
struct StatusChipLook {
  Color color;      // dot, tint of fill (10 %) and outline (35 %)
  const char* text;
  Color textColor;  // the colour, except Muted text while disconnected
  bool glow;        // only while connected
};
// The chip before anything is connected: "Не подключено".
StatusChipLook idleChipLook();

class TitleBar;

// A column of the title bar and the page, on Background, with a 1 px Strong
// border 70 % outline drawn over the content. Pressing within 6 px of any
// edge starts a window resize by that edge.
class DesktopFrame : public Gtk::EventBox {
 public:
  explicit DesktopFrame(WindowControl& window);
  ~DesktopFrame() override;

  // Shows `page` below the title bar (replacing an earlier one; not owned:
  // use Gtk::manage or keep it alive).
  void setChild(Gtk::Widget& page);
  Gtk::Widget* child() const { return page; }
  // What the title bar's status chip shows.
  void setStatus(const StatusChipLook& look);

  // The edge (or corner) a point of a width × height frame is over, when it
  // is within 6 px of it.
  static std::optional<WindowEdge> edgeAt(double x, double y, double width, double height);
  static constexpr double kResizeDepth = 6;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void pressed(GtkGesture* gesture, double x, double y);
  void updateCursor(std::optional<WindowEdge> edge);

  WindowControl& window;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  TitleBar* bar;
  Gtk::Widget* page = nullptr;
  GtkGesture* edgePress = nullptr;
  GtkEventController* edgeHover = nullptr;
  std::optional<WindowEdge> cursorEdge;
  bool cursorSet = false;
};

}  // namespace quorvel
