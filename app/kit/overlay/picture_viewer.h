#pragma once
// A picture shown whole, to be looked at closely: PictureCanvas fits it into
// its area (small ones grow to fit) and lets the reader pan (drag with the mouse, arrow keys) and zoom
// (wheel around the pointer, + and − around the centre, 0 back to the whole
// picture). PictureViewer shows it on black, 12 px from the window's edges,
// above everything; Escape, the close button or a click beside it close it.
#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <optional>

#include "kit/overlay/modal.h"
#include "kit/widgets/picture_cache.h"

namespace quorvel {

class PictureCanvas : public Gtk::DrawingArea {
 public:
  explicit PictureCanvas(Glib::RefPtr<Gdk::Pixbuf> picture);

  // Magnification over the fitted picture: 1 shows it whole.
  double zoom() const { return magnification; }
  // The picture's top-left corner in the canvas, in pixels.
  double offsetX() const { return originX; }
  double offsetY() const { return originY; }

  // Zooms by `factor` keeping the canvas point (x, y) where it is.
  void zoomAt(double factor, double x, double y);
  // Moves the picture by (dx, dy) pixels, as far as it may go.
  void panBy(double dx, double dy);
  // The whole picture, centred.
  void reset();

  static constexpr double kMaxZoom = 8;
  static constexpr double kStep = 1.25;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_scroll_event(GdkEventScroll* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  double fitScale() const;
  double scale() const { return fitScale() * magnification; }
  // Keeps the picture centred where it is smaller than the canvas and its
  // edges outside the canvas where it is larger.
  void clamp();

  Glib::RefPtr<Gdk::Pixbuf> picture;
  // Drawn from one copy per scale, not converted again at each draw.
  std::optional<PictureCache> drawn;
  double magnification = 1;
  double originX = 0, originY = 0;
  bool dragging = false;
  double lastX = 0, lastY = 0;
};

class PictureViewer : public Modal {
 public:
  explicit PictureViewer(Glib::RefPtr<Gdk::Pixbuf> picture);
  ~PictureViewer() override;

  PictureCanvas& canvas() { return view; }

  static constexpr int kInset = 12;

 private:
  class Backdrop : public Gtk::Overlay {
   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  };
  Backdrop frame;
  PictureCanvas view;
  Gtk::Button closeButton;
};

}  // namespace quorvel
