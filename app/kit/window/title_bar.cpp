/*
 * Builds the chrome of a frameless window. DesktopFrame stacks a TitleBar above the current page
 * in a vertical column, paints the background and an outline, and uses capture-phase gesture and
 * motion controllers to start edge resizes and to set resize cursors. TitleBar packs a drag area
 * (logo, wordmark, StatusChip) and three WinButtons. Each move, resize, maximise, restore,
 * minimise or close it starts goes to the one WindowControl. The maximise button's icon and
 * accessible name follow the window through a subscription that the bar drops in its destructor,
 * and status changes pass from DesktopFrame::setStatus through the bar to the chip.
 */
#include "kit/window/title_bar.h"

#include <gtk/gtk.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <cmath>
#include <string_view>

#include "kit/widgets/animation.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/paint.h"
#include "kit/theme/styles.h"
#include "kit/widgets/logo.h"
#include "kit/widgets/pill.h"
#include "kit/widgets/press_box.h"
#include "kit/widgets/wordmark.h"

namespace quorvel {

namespace {

// The connection status as a pill: a dot and a short text.
class StatusChip : public Pill {
 public:
  // The chip starts on the idle look, and apply(false) paints it at once without animating.
  StatusChip() : Pill(metrics::statusPill), shown(idleChipLook()) {
    set_name("status-chip");
    textLabel().set_name("status-chip-text");
    apply(false);
  }

  void setStatus(const StatusChipLook& look) {
    // Text is compared by content and then colour is compared, so setting an equal look again
    // returns early and does not restart the chip's animation.
    if (std::string_view(look.text) == shown.text && look.color == shown.color) return;
    shown = look;
    apply(true);
  }

 private:
  void apply(bool animate) {
    setText(shown.text);
    setLook(shown.color, shown.textColor, shown.glow, animate);
  }

  StatusChipLook shown;
};

// A window button: 46 × 42, reacts to a click anywhere on it, to Enter and
// Space and to the accessible action; hover and keyboard focus turn the
// background red (close) or Raised surface and the icon to Text.
class WinButton : public PressBox {
 public:
  WinButton(const char* name, Icon icon, std::function<void()> action, bool isClose, double iconSize)
      : icon(std::move(icon)),
        action(std::move(action)),
        isClose(isClose),
        iconSize(iconSize),
        hover(*this, 120, curves::easeOut) {
    set_name(name);
    // The button is input-only, so nothing paints behind it and on_draw draws the hover fill
    // itself.
    set_visible_window(false);
    set_size_request(46, 42);
    // Crossing events drive the hover animation, and button events drive the click.
    add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  }

  void setIcon(Icon i, double size) {
    icon = std::move(i);
    iconSize = size;
    queue_draw();
  }

 protected:
  bool on_enter_notify_event(GdkEventCrossing* e) override {
    hover.animateTo(1);
    return false;
  }
  bool on_leave_notify_event(GdkEventCrossing* e) override {
    // An INFERIOR leave means the pointer moved into a child window of the button, so the
    // highlight stays on.
    if (e->detail != GDK_NOTIFY_INFERIOR) hover.animateTo(0);
    return false;
  }
  bool on_button_press_event(GdkEventButton* e) override {
    // Only a single primary press arms the click, which the matching release then completes.
    if (e->button == 1 && e->type == GDK_BUTTON_PRESS) pressed = true;
    return true;  // the title bar's drag area must not see it
  }
  bool on_button_release_event(GdkEventButton* e) override {
    // A release without an armed press, such as one whose press began elsewhere, is swallowed and
    // does nothing.
    if (e->button != 1 || !pressed) return true;
    pressed = false;
    // The release is reported relative to the button even when the pointer is outside it, so
    // dragging off before letting go cancels the click; on a 46 × 42 button a release at x = 50
    // runs nothing.
    bool inside = e->x >= 0 && e->y >= 0 && e->x < get_allocated_width() && e->y < get_allocated_height();
    if (inside && action) action();
    return true;
  }
  // The keyboard path calls the action directly and does not look at the pressed flag.
  void keyPressed() override {
    if (action) action();
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override {
    cairo_t* cr = ctx->cobj();
    // Visible keyboard focus forces the full highlight; otherwise the hover progress, from 0 to 1,
    // sets how far the fill and icon colour go.
    double t = has_visible_focus() ? 1.0 : hover.value();
    double w = get_allocated_width(), h = get_allocated_height();
    Color bg = isClose ? palette::closeHover : palette::raisedSurface;
    if (t > 0) {
      // The palette alpha is scaled by t, so an alpha of 0.8 at t = 0.5 paints at 0.4.
      bg.withOpacity(bg.a * t).setSource(cr);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
    }
    Color fg = Color::lerp(palette::mutedText, palette::text, t);
    // The icon is centred and rounded to whole pixels; a 17 px icon in a 46 × 42 button goes at
    // (15, 13), after rounding 14.5 and 12.5.
    icon.paint(cr, std::round((w - iconSize) / 2), std::round((h - iconSize) / 2), iconSize, fg);
    return true;
  }

 private:
  Icon icon;
  std::function<void()> action;
  bool isClose;
  double iconSize;
  bool pressed = false;
  Animation hover;
};

}  // namespace

// This function has external linkage because the header declares it; the dot uses dimText, the
// label uses mutedText, and there is no glow.
StatusChipLook idleChipLook() { return {palette::dimText, "Не подключено", palette::mutedText, false}; }

// The top row of the frame.
class TitleBar : public Gtk::Box {
 public:
  // The button lambdas capture this; they are safe to call because the buttons are members and die
  // with the bar.
  explicit TitleBar(WindowControl& wc)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
        window(wc),
        logo(22, false),
        wordmark(15),
        minimizeButton("minimize", icons::minimize(), [this] { window.minimize(); }, false, 17),
        maximizeButton("maximize", icons::maximize(), [this] { toggleFromButton(); }, false, 15),
        closeButton("close", icons::close(), [this] { window.close(); }, true, 17) {
    set_name("title-bar");
    get_style_context()->add_class(styles::titleBar);
    // A width of -1 keeps the natural width, and the height of 42 matches the buttons.
    set_size_request(-1, 42);

    dragArea.set_name("drag-area");
    dragArea.set_visible_window(false);
    dragArea.set_hexpand(true);
    // Motion is delivered only while button 1 is held, which is the only case onMotion acts on.
    dragArea.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
    // The handlers connect with after = false, so they run before the event box's default handler.
    dragArea.signal_button_press_event().connect(sigc::mem_fun(*this, &TitleBar::onPress), false);
    dragArea.signal_button_release_event().connect(sigc::mem_fun(*this, &TitleBar::onRelease), false);
    dragArea.signal_motion_notify_event().connect(sigc::mem_fun(*this, &TitleBar::onMotion), false);
    dragRow.set_margin_start(14);
    dragRow.pack_start(logo, false, false);
    wordmark.set_margin_start(10);
    dragRow.pack_start(wordmark, false, false);
    chip.set_margin_start(14);
    dragRow.pack_start(chip, false, false);
    dragArea.add(dragRow);
    pack_start(dragArea, true, true);
    pack_start(minimizeButton, false, false);
    pack_start(maximizeButton, false, false);
    pack_start(closeButton, false, false);
    // These labels are the buttons' accessible names; setMaximized later replaces the maximise
    // button's name.
    for (auto [button, label] : {std::pair<WinButton*, const char*>{&minimizeButton, "Свернуть"},
                                 {&maximizeButton, "Развернуть"}, {&closeButton, "Закрыть"}}) {
      button->get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
      button->get_accessible()->set_name(label);
    }

    // Follow the window's maximise state for as long as this bar exists.
    maximizedSubscription = window.onMaximizedChanged([this](bool maximized) { setMaximized(maximized); });
    // The state is read once here, so the icon and name are right before any change is reported.
    setMaximized(window.isMaximized());
  }

  // Dropping the subscription keeps WindowControl from calling a lambda that holds a destroyed
  // this.
  ~TitleBar() override { window.forgetMaximizedHandler(maximizedSubscription); }

  void setStatus(const StatusChipLook& look) { chip.setStatus(look); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override {
    // The children draw first, then a 1 px line is drawn across the bottom pixel row.
    Gtk::Box::on_draw(ctx);
    cairo_t* cr = ctx->cobj();
    palette::border.setSource(cr);
    cairo_rectangle(cr, 0, get_allocated_height() - 1, get_allocated_width(), 1);
    cairo_fill(cr);
    return true;
  }

 private:
  void setMaximized(bool m) {
    maximized = m;
    if (m) maximizeButton.setIcon(icons::restore(), 13);
    else maximizeButton.setIcon(icons::maximize(), 15);
    maximizeButton.get_accessible()->set_name(m ? "Восстановить" : "Развернуть");
  }

  // The button uses the cached state from the subscription, while a double click asks the window
  // directly.
  void toggleFromButton() {
    if (maximized) window.restore();
    else window.maximize();
  }

  bool onPress(GdkEventButton* e) {
    if (e->button != 1) return false;
    // GTK sends press, press, then 2BUTTON_PRESS for a double click; clearing dragPending here
    // keeps the second press from ending in a move.
    if (e->type == GDK_2BUTTON_PRESS) {
      dragPending = false;
      if (window.isMaximized()) window.restore();
      else window.maximize();
      return true;
    }
    // Triple presses are swallowed without arming a drag.
    if (e->type != GDK_BUTTON_PRESS) return true;
    dragPending = true;
    pressButton = int(e->button);
    // Root coordinates are used because the window itself moves once the drag starts.
    pressX = e->x_root;
    pressY = e->y_root;
    return true;
  }

  // Returning false lets the release carry on to other handlers.
  bool onRelease(GdkEventButton*) {
    dragPending = false;
    return false;
  }

  bool onMotion(GdkEventMotion* e) {
    if (!dragPending) return false;
    // The threshold is 8 unless the GTK setting gives another value. A press at (100,100) followed
    // by motion to (105,105) is about 7.07 away and starts nothing; motion to (106,106) is about
    // 8.49 away and starts the move.
    int threshold = 8;
    if (GtkSettings* s = gtk_widget_get_settings(GTK_WIDGET(gobj())))
      g_object_get(s, "gtk-dnd-drag-threshold", &threshold, nullptr);
    if (std::hypot(e->x_root - pressX, e->y_root - pressY) < threshold) return true;
    // A pan: the window system takes over the move from the press point.
    dragPending = false;
    // The move starts from the rounded press point, not from the current pointer position.
    window.startMove(pressButton, int(std::lround(pressX)), int(std::lround(pressY)), e->time);
    return true;
  }

  WindowControl& window;
  unsigned maximizedSubscription = 0;
  Gtk::EventBox dragArea;
  Gtk::Box dragRow{Gtk::ORIENTATION_HORIZONTAL};
  QvLogo logo;
  QvWordmark wordmark;
  StatusChip chip;
  WinButton minimizeButton, maximizeButton, closeButton;
  bool maximized = false;
  // A single press sets this flag; a release, a double press or the start of a move clears it.
  bool dragPending = false;
  int pressButton = 1;
  double pressX = 0, pressY = 0;
};

// The bar is managed, so the column owns it once it is packed.
DesktopFrame::DesktopFrame(WindowControl& wc) : window(wc), bar(Gtk::manage(new TitleBar(wc))) {
  set_name("desktop-frame");
  set_visible_window(false);
  get_style_context()->add_class("qv-root");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK);
  column.pack_start(*bar, false, false);
  add(column);
  column.show_all();
  // Capture phase: the frame sees presses near the edges before the page's
  // own widgets do, so even a button at the edge leaves room to resize.
  edgePress = gtk_gesture_multi_press_new(GTK_WIDGET(gobj()));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(edgePress), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(edgePress), GTK_PHASE_CAPTURE);
  // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK, and
  // self carries this.
  g_signal_connect(edgePress, "pressed", G_CALLBACK(+[](GtkGestureMultiPress* g, int, double x, double y, gpointer self) {
                     static_cast<DesktopFrame*>(self)->pressed(GTK_GESTURE(g), x, y);
                   }),
                   this);
  edgeHover = gtk_event_controller_motion_new(GTK_WIDGET(gobj()));
  gtk_event_controller_set_propagation_phase(edgeHover, GTK_PHASE_CAPTURE);
  // Because of the capture phase, the cursor follows motion even over the page's own widgets.
  g_signal_connect(edgeHover, "motion", G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y, gpointer self) {
                     auto* frame = static_cast<DesktopFrame*>(self);
                     frame->updateCursor(edgeAt(x, y, frame->get_allocated_width(), frame->get_allocated_height()));
                   }),
                   this);
  g_signal_connect(edgeHover, "leave", G_CALLBACK(+[](GtkEventControllerMotion*, gpointer self) {
                     static_cast<DesktopFrame*>(self)->updateCursor(std::nullopt);
                   }),
                   this);
}

DesktopFrame::~DesktopFrame() {
  // Handlers are disconnected before the controllers are released, so none can run with a dangling
  // this.
  g_signal_handlers_disconnect_by_data(edgePress, this);
  g_signal_handlers_disconnect_by_data(edgeHover, this);
  g_object_unref(edgePress);
  g_object_unref(edgeHover);
}

void DesktopFrame::setChild(Gtk::Widget& p) {
  // Only one page sits under the bar at a time; passing the same page again removes it and packs
  // it back.
  if (page) column.remove(*page);
  page = &p;
  column.pack_start(p, true, true);
}

void DesktopFrame::setStatus(const StatusChipLook& look) { bar->setStatus(look); }

// The bounds are strict and corners beat sides. In an 800 × 600 frame, (3, 595) is southWest,
// since 3 < 6 and 595 ≥ 594; x = 794 is east; and (400, 300) gives nullopt.
std::optional<WindowEdge> DesktopFrame::edgeAt(double x, double y, double width, double height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  bool west = x < kResizeDepth, east = x >= width - kResizeDepth;
  bool north = y < kResizeDepth, south = y >= height - kResizeDepth;
  if (north && west) return WindowEdge::northWest;
  if (north && east) return WindowEdge::northEast;
  if (south && west) return WindowEdge::southWest;
  if (south && east) return WindowEdge::southEast;
  if (north) return WindowEdge::north;
  if (south) return WindowEdge::south;
  if (west) return WindowEdge::west;
  if (east) return WindowEdge::east;
  return std::nullopt;
}

void DesktopFrame::pressed(GtkGesture* gesture, double x, double y) {
  GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
  auto edge = edgeAt(x, y, get_allocated_width(), get_allocated_height());
  const GdkEvent* event = gtk_gesture_get_last_event(gesture, sequence);
  // A press away from the edges, or one with no event, is denied so the page's widgets receive it;
  // claiming it stops the press there.
  if (!edge || !event) {
    // Not ours: the press goes on to the page.
    gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
  double rootX = 0, rootY = 0;
  // The resize is started from root coordinates of the press event, rounded to whole pixels.
  gdk_event_get_root_coords(event, &rootX, &rootY);
  window.startResize(*edge, GDK_BUTTON_PRIMARY, int(std::lround(rootX)), int(std::lround(rootY)),
                     gdk_event_get_time(event));
}

void DesktopFrame::updateCursor(std::optional<WindowEdge> edge) {
  // cursorSet separates "never set" from "set to nothing"; without it, a first nullopt would match
  // the default cursorEdge and return early.
  if (cursorSet && edge == cursorEdge) return;
  GdkWindow* win = get_window() ? get_window()->gobj() : nullptr;
  // Before the widget is realized there is no window, and the state stays unset so the next motion
  // tries again.
  if (!win) return;
  cursorEdge = edge;
  cursorSet = true;
  const char* name = nullptr;
  if (edge) {
    switch (*edge) {
      case WindowEdge::north: name = "n-resize"; break;
      case WindowEdge::south: name = "s-resize"; break;
      case WindowEdge::east: name = "e-resize"; break;
      case WindowEdge::west: name = "w-resize"; break;
      case WindowEdge::northEast: name = "ne-resize"; break;
      case WindowEdge::northWest: name = "nw-resize"; break;
      case WindowEdge::southEast: name = "se-resize"; break;
      case WindowEdge::southWest: name = "sw-resize"; break;
    }
  }
  // The names are standard cursor names. A null cursor makes the window use its parent's cursor,
  // and the window holds its own reference, so ours is dropped.
  GdkCursor* cursor = name ? gdk_cursor_new_from_name(gdk_window_get_display(win), name) : nullptr;
  gdk_window_set_cursor(win, cursor);
  if (cursor) g_object_unref(cursor);
}

bool DesktopFrame::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double w = get_allocated_width(), h = get_allocated_height();
  // The whole area is filled with the background before the children draw.
  palette::background.setSource(cr);
  cairo_paint(cr);
  Gtk::EventBox::on_draw(ctx);
  // The outline goes over the content, so pages cannot hide it.
  palette::strongBorder.withOpacity(0.7).setSource(cr);
  cairo_set_line_width(cr, 1);
  // The 0.5 offset centres the 1 px stroke on whole pixels; an 800 × 600 frame gets a rectangle
  // from 0.5 to 799.5.
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  cairo_stroke(cr);
  return true;
}

}  // namespace quorvel
