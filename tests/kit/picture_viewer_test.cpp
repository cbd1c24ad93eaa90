// The picture viewer: fitting, zoom around a point, panning within bounds,
// and its keyboard.
#include "kit/overlay/picture_viewer.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::settle;

Glib::RefPtr<Gdk::Pixbuf> picture(int w, int h) {
  auto p = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, w, h);
  p->fill(0x5B8CFFFF);
  return p;
}

// Builds a raw key-press event and delivers it straight to the canvas, so it does not depend on
// window focus. The window is referenced because gdk_event_free releases it.
void key(PictureCanvas& canvas, guint keyval) {
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(canvas.get_window()->gobj()));
  e->key.keyval = keyval;
  gtk_widget_event(GTK_WIDGET(canvas.gobj()), e);
  gdk_event_free(e);
}

// Builds a scroll event at a canvas position, so a wheel zoom centres on that point.
void scroll(PictureCanvas& canvas, GdkScrollDirection direction, double x, double y) {
  GdkEvent* e = gdk_event_new(GDK_SCROLL);
  e->scroll.window = GDK_WINDOW(g_object_ref(canvas.get_window()->gobj()));
  e->scroll.direction = direction;
  e->scroll.x = x;
  e->scroll.y = y;
  gtk_widget_event(GTK_WIDGET(canvas.gobj()), e);
  gdk_event_free(e);
}

class PictureCanvasTest : public test::UiTest {};

TEST_F(PictureCanvasTest, FitsTheWholePictureCentred) {
  struct Case {
    int w, h;
    double x, y;  // expected top-left corner in a 200 × 150 canvas
  } cases[] = {{400, 300, 0, 0}, {400, 100, 0, 50}, {50, 40, 6.25, 0}};
  for (const auto& c : cases) {
    PictureCanvas canvas(picture(c.w, c.h));
    test::Shown shown(canvas, 200, 150);
    // A zoom of 1 means the fitted size.
    EXPECT_DOUBLE_EQ(canvas.zoom(), 1);
    EXPECT_DOUBLE_EQ(canvas.offsetX(), c.x) << c.w << "×" << c.h;
    EXPECT_DOUBLE_EQ(canvas.offsetY(), c.y) << c.w << "×" << c.h;
  }
}

TEST_F(PictureCanvasTest, KeysAndWheelZoomPanStaysInsideTheEdges) {
  PictureCanvas canvas(picture(400, 300));
  test::Shown shown(canvas, 200, 150);
  // plus and KP_Add multiply the zoom by kStep, minus divides it, and 0 returns to the fitted
  // size.
  key(canvas, GDK_KEY_plus);
  EXPECT_DOUBLE_EQ(canvas.zoom(), PictureCanvas::kStep);
  key(canvas, GDK_KEY_KP_Add);
  EXPECT_DOUBLE_EQ(canvas.zoom(), PictureCanvas::kStep * PictureCanvas::kStep);
  key(canvas, GDK_KEY_minus);
  EXPECT_DOUBLE_EQ(canvas.zoom(), PictureCanvas::kStep);
  key(canvas, GDK_KEY_0);
  EXPECT_DOUBLE_EQ(canvas.zoom(), 1);
  // Never smaller than the whole picture, never past the largest zoom.
  key(canvas, GDK_KEY_minus);
  EXPECT_DOUBLE_EQ(canvas.zoom(), 1);
  // Forty presses are more than enough to reach the cap.
  for (int i = 0; i < 40; ++i) key(canvas, GDK_KEY_plus);
  EXPECT_DOUBLE_EQ(canvas.zoom(), PictureCanvas::kMaxZoom);
  key(canvas, GDK_KEY_0);

  // The wheel zooms around the pointer: the picture point under it stays.
  scroll(canvas, GDK_SCROLL_UP, 50, 40);
  // The fit scale for 400 × 300 in 200 × 150 is 0.5. Before zooming, the pointer at (50, 40) lies
  // over picture point (100, 80), and that point must stay under it.
  double scale = 0.5 * canvas.zoom();
  EXPECT_NEAR((50 - canvas.offsetX()) / scale, 100, 1e-6);
  EXPECT_NEAR((40 - canvas.offsetY()) / scale, 80, 1e-6);
  scroll(canvas, GDK_SCROLL_DOWN, 50, 40);
  EXPECT_DOUBLE_EQ(canvas.zoom(), 1);

  // Panning: by keys and by dragging, but the picture's edges stay outside.
  canvas.zoomAt(2, 100, 75);
  double x0 = canvas.offsetX();
  key(canvas, GDK_KEY_Right);
  EXPECT_LT(canvas.offsetX(), x0);
  test::sendPointer(canvas, GDK_BUTTON_PRESS, 100, 75);
  // Dragging far right and down clamps the offsets to 0, so the picture's left and top edges never
  // come inside the canvas.
  test::sendPointer(canvas, GDK_MOTION_NOTIFY, 5000, 5000, 1, GDK_BUTTON1_MASK);
  test::sendPointer(canvas, GDK_BUTTON_RELEASE, 5000, 5000);
  EXPECT_DOUBLE_EQ(canvas.offsetX(), 0);
  EXPECT_DOUBLE_EQ(canvas.offsetY(), 0);
  // A huge pan the other way clamps to 200 − 800 = −600 and 150 − 600 = −450.
  canvas.panBy(-1e6, -1e6);
  EXPECT_DOUBLE_EQ(canvas.offsetX(), 200 - 400 * 0.5 * 2);
  EXPECT_DOUBLE_EQ(canvas.offsetY(), 150 - 300 * 0.5 * 2);
  settle();
}

}  // namespace
}  // namespace quorvel
