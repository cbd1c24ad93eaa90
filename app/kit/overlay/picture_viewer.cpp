/*
 * PictureCanvas draws one picture at fitScale() times magnification, with its top-left corner at
 * originX/originY. Every zoom, pan, reset and resize passes through clamp() before redrawing, so
 * the picture stays centred or covering the canvas. Mouse, wheel and key handlers all turn into
 * zoomAt(), panBy() or reset(). PictureViewer puts the canvas in a black overlay frame with a
 * close button over its corner, inside a Modal whose panel is that frame.
 */
#include "kit/overlay/picture_viewer.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>

#include "kit/theme/theme.h"
#include "kit/widgets/icons.h"

namespace quorvel {

namespace {
constexpr double kKeyPan = 40;
}  // namespace

PictureCanvas::PictureCanvas(Glib::RefPtr<Gdk::Pixbuf> pic) : picture(std::move(pic)) {
  if (picture) drawn.emplace(picture);
  set_can_focus(true);
  set_hexpand(true);
  set_vexpand(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK |
             Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK);
  if (auto acc = get_accessible()) {
    acc->set_name("Картинка");
    acc->set_description("Колесо мыши или + и − меняют масштаб, 0 показывает картинку целиком");
    acc->set_role(Atk::ROLE_IMAGE);
  }
}

double PictureCanvas::fitScale() const {
  if (!picture) return 1;
  // At least 1 px each way, so the scale never becomes 0 before allocation. Example: a 1000×500
  // picture in 800×600 gives min(0.8, 1.2) = 0.8; a 200×100 one gives min(4, 6) = 4, so small
  // pictures grow.
  double w = std::max(1, get_allocated_width()), h = std::max(1, get_allocated_height());
  return std::min(w / picture->get_width(), h / picture->get_height());
}

void PictureCanvas::reset() {
  magnification = 1;
  originX = originY = 0;
  clamp();
  queue_draw();
}

void PictureCanvas::clamp() {
  if (!picture) return;
  double w = get_allocated_width(), h = get_allocated_height();
  double pw = picture->get_width() * scale(), ph = picture->get_height() * scale();
  auto fit = [](double origin, double view, double size) {
    // Example: in a view 800 wide, a picture 640 wide gets origin 80 (centred); one 1600 wide
    // keeps its origin within [−800, 0].
    if (size <= view) return (view - size) / 2;
    return std::clamp(origin, view - size, 0.0);
  };
  originX = fit(originX, w, pw);
  originY = fit(originY, h, ph);
}

void PictureCanvas::zoomAt(double factor, double x, double y) {
  double before = scale();
  // Magnification stays in [1, kMaxZoom], so zooming out stops at the whole picture.
  magnification = std::clamp(magnification * factor, 1.0, kMaxZoom);
  double after = scale();
  // The picture point under (x, y) stays under it.
  originX = x - (x - originX) * after / before;
  originY = y - (y - originY) * after / before;
  clamp();
  queue_draw();
}

void PictureCanvas::panBy(double dx, double dy) {
  originX += dx;
  originY += dy;
  clamp();
  queue_draw();
}

void PictureCanvas::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  // After the base call, so clamp() sees the new size; fitScale() follows the size, so the
  // relative zoom is kept.
  clamp();
}

bool PictureCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!picture) return true;
  drawn->paint(cr, originX, originY, scale());
  return true;
}

bool PictureCanvas::on_button_press_event(GdkEventButton* event) {
  grab_focus();
  if (event->button != 1) return false;
  // A double click first arrives as a single press, which starts a drag; the double press toggles
  // between the whole picture and 2.5× at the pointer.
  if (event->type == GDK_2BUTTON_PRESS) {
    if (magnification > 1) reset();
    else zoomAt(2.5, event->x, event->y);
    return true;
  }
  dragging = true;
  lastX = event->x;
  lastY = event->y;
  return true;
}

bool PictureCanvas::on_button_release_event(GdkEventButton* event) {
  if (event->button == 1) dragging = false;
  return true;
}

bool PictureCanvas::on_motion_notify_event(GdkEventMotion* event) {
  if (!dragging) return false;
  panBy(event->x - lastX, event->y - lastY);
  lastX = event->x;
  lastY = event->y;
  return true;
}

bool PictureCanvas::on_scroll_event(GdkEventScroll* event) {
  double dy = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP: dy = -1; break;
    case GDK_SCROLL_DOWN: dy = 1; break;
    case GDK_SCROLL_SMOOTH: dy = event->delta_y; break;
    default: return false;
  }
  if (dy == 0) return true;
  // Example: wheel up (dy −1) gives a factor of 1.25, down gives 0.8; a smooth delta of 0.5 gives
  // about 0.89.
  zoomAt(std::pow(kStep, -dy), event->x, event->y);
  return true;
}

bool PictureCanvas::on_key_press_event(GdkEventKey* event) {
  double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add: zoomAt(kStep, cx, cy); return true;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract: zoomAt(1 / kStep, cx, cy); return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0: reset(); return true;
    // Arrows move the picture the other way, so the view travels in the arrow's direction.
    case GDK_KEY_Left: panBy(kKeyPan, 0); return true;
    case GDK_KEY_Right: panBy(-kKeyPan, 0); return true;
    case GDK_KEY_Up: panBy(0, kKeyPan); return true;
    case GDK_KEY_Down: panBy(0, -kKeyPan); return true;
    default: return Gtk::DrawingArea::on_key_press_event(event);
  }
}

PictureViewer::PictureViewer(Glib::RefPtr<Gdk::Pixbuf> picture) : view(std::move(picture)) {
  set_name("picture-viewer");
  frame.set_margin_start(kInset);
  frame.set_margin_end(kInset);
  frame.set_margin_top(kInset);
  frame.set_margin_bottom(kInset);
  frame.add(view);
  view.set_name("picture-canvas");

  closeButton.set_name("picture-viewer-close");
  closeButton.set_relief(Gtk::RELIEF_NONE);
  closeButton.get_style_context()->add_class("qv-icon-button");
  closeButton.add(*Gtk::manage(new IconView(icons::close(), 18, palette::white)));
  closeButton.set_halign(Gtk::ALIGN_END);
  closeButton.set_valign(Gtk::ALIGN_START);
  closeButton.set_margin_top(8);
  closeButton.set_margin_end(8);
  closeButton.set_tooltip_text("Закрыть");
  if (auto acc = closeButton.get_accessible()) acc->set_name("Закрыть");
  closeButton.signal_clicked().connect([this] { close(); });
  frame.add_overlay(closeButton);

  add(frame);
  // The frame's kInset margins lie outside the panel, so a click there dismisses.
  setPanel(frame);
  if (auto acc = get_accessible()) {
    acc->set_name("Картинка");
    acc->set_role(Atk::ROLE_DIALOG);
  }
  show_all();
  // The canvas takes the keyboard at once, so keys zoom and pan without a click first.
  view.grab_focus();
}

PictureViewer::~PictureViewer() = default;

bool PictureViewer::Backdrop::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  palette::black.setSource(cr->cobj());
  cr->paint();
  return Gtk::Overlay::on_draw(cr);
}

}  // namespace quorvel
