#include "features/home/connect_ring.h"

#include <cairo.h>
#include <glib.h>
#include <glibmm/main.h>
#include <pango/pangocairo.h>

#include <cairomm/region.h>
#include <gdkmm/window.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "kit/widgets/icons.h"
#include "kit/widgets/paint.h"

namespace quorvel {

namespace {

constexpr double kRippleBase = 178, kRippleGrowth = 52;
constexpr double kGlowSide = 182, kGlowBlur = 60, kGlowSpread = 2;
constexpr double kRingSide = 192, kRingWidth = 3;
constexpr double kBezelSide = 176, kBezelInset = 9;
constexpr double kKnobSide = 138;
constexpr double kPressedScale = 0.93, kPressedDrop = 0.012;

const Color kRingCover = Color::argb(0xFF0A1020);
const Color kBezelFrom = Color::argb(0xFF4A5468), kBezelTo = Color::argb(0xFF12161F);
const Color kWellFrom = Color::argb(0xFF0C1322), kWellTo = Color::argb(0xFF05080F);
const Color kKnobFrom = Color::argb(0xFF28324B), kKnobTo = Color::argb(0xFF111726);
const Color kKnobPressedFrom = Color::argb(0xFF141B2C), kKnobPressedTo = Color::argb(0xFF0A0F1B);

void disc(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

// A sweep (conic) gradient around (cx, cy) starting at `start` radians and
// running clockwise through the whole turn, as a mesh of thin sectors.
cairo_pattern_t* sweepGradient(double cx, double cy, double r, double start, Color from, Color to) {
  const int sectors = 36;
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  for (int i = 0; i < sectors; ++i) {
    double a0 = start + 2 * M_PI * i / sectors, a1 = start + 2 * M_PI * (i + 1) / sectors;
    Color c0 = Color::lerp(from, to, double(i) / sectors), c1 = Color::lerp(from, to, double(i + 1) / sectors);
    double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4) * r;
    double x0 = cx + r * std::cos(a0), y0 = cy + r * std::sin(a0);
    double x1 = cx + r * std::cos(a1), y1 = cy + r * std::sin(a1);
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, cx, cy);
    cairo_mesh_pattern_line_to(mesh, x0, y0);
    cairo_mesh_pattern_curve_to(mesh, x0 - k * std::sin(a0), y0 + k * std::cos(a0), x1 + k * std::sin(a1),
                                y1 - k * std::cos(a1), x1, y1);
    cairo_mesh_pattern_line_to(mesh, cx, cy);
    cairo_mesh_pattern_set_corner_color_rgba(mesh, 0, c0.r, c0.g, c0.b, c0.a);
    cairo_mesh_pattern_set_corner_color_rgba(mesh, 1, c0.r, c0.g, c0.b, c0.a);
    cairo_mesh_pattern_set_corner_color_rgba(mesh, 2, c1.r, c1.g, c1.b, c1.a);
    cairo_mesh_pattern_set_corner_color_rgba(mesh, 3, c1.r, c1.g, c1.b, c1.a);
    cairo_mesh_pattern_end_patch(mesh);
  }
  return mesh;
}

TextStyle wordStyle(Color c) {
  TextStyle s = QvTheme::body(19, 900, c);
  s.letterSpacing = 3.5;
  s.lineHeight = 1;
  return s;
}

}  // namespace

// Draws the layers. It has no window of its own and widens its clip so the
// glow can reach past the 230 × 230 square.
//
// Only the ripples (connected) and the turning sweep (connecting) move; the
// rest is drawn once per status, colour, size and scale into surfaces kept
// on the display side, and those are composited over the moving parts. The
// pulse redraws at most kPulseFps times a second, and only the band where
// the ripples and the sweep are: the bezel's opaque disc covers the middle.
class ConnectRing::Face : public Canvas {
 public:
  static constexpr int kPulseFps = 25;

  explicit Face(ConnectRing& r) : ring(r) {
    set_size_request(kSide, kSide);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
  }

  // A pulse step: redraw the moving band, no more often than the frame rate
  // the movement needs.
  void pulseStep() {
    const std::int64_t now = g_get_monotonic_time();
    if (lastPulseDraw && now - lastPulseDraw < 1000000 / kPulseFps - 4000) return;
    lastPulseDraw = now;
    const int w = get_allocated_width(), h = get_allocated_height();
    // The largest square inside the bezel's opaque disc stays as it is.
    const int inner = int(std::floor((kBezelSide / 2) / std::sqrt(2.0))) - 1;
    const int cx = w / 2, cy = h / 2;
    Cairo::RefPtr<Cairo::Region> band = Cairo::Region::create(Cairo::RectangleInt{0, 0, w, h});
    band->subtract(Cairo::RectangleInt{cx - inner, cy - inner, 2 * inner, 2 * inner});
    queue_draw_region(band);
  }

 protected:
  void on_size_allocate(Gtk::Allocation& a) override {
    Canvas::on_size_allocate(a);
    int ext = extent();
    Gtk::Allocation clip(a.get_x() - ext, a.get_y() - ext, a.get_width() + 2 * ext, a.get_height() + 2 * ext);
    set_clip(clip);
  }

  void on_unrealize() override {
    // The surfaces belong to the display connection of the old window.
    under.clear();
    top.clear();
    layersKey.clear();
    Canvas::on_unrealize();
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override {
    cairo_t* cr = ctx->cobj();
    const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
    const VpnStatus st = ring.shownStatus;
    const Color col = ring.color;
    const bool connected = st == VpnStatus::connected;
    const bool connecting = st == VpnStatus::connecting;
    const double p = ring.pulse.value();

    // 1. Ripples, only while connected.
    if (connected) {
      for (double phase : {0.0, 0.5}) {
        double t = std::fmod(phase + p, 1.0);
        double d = kRippleBase + kRippleGrowth * t;
        col.withOpacity((1 - t) * 0.45).setSource(cr);
        cairo_set_line_width(cr, 2);
        disc(cr, cx, cy, d / 2 - 1);
        cairo_stroke(cr);
      }
    }

    const bool knobMoving = ring.look.value() != 0 || ring.sink.value() != 0;
    if (knobMoving) {
      // A press in progress (a fraction of a second): every layer directly.
      drawGlow(cr, cx, cy);
      if (connecting) drawSweep(cr, cx, cy, p);
      else drawOuterRing(cr, cx, cy);
      drawMiddle(cr, cx, cy);
      return true;
    }
    cacheLayers(cr, cx, cy);
    const int ext = extent();
    cairo_set_source_surface(cr, under->cobj(), -ext, -ext);
    cairo_paint(cr);
    if (connecting) {
      drawSweep(cr, cx, cy, p);
      cairo_set_source_surface(cr, top->cobj(), -ext, -ext);
      cairo_paint(cr);
    }
    return true;
  }

 private:
  int extent() const {
    int ext = int(std::ceil(paint::shadowExtent(kGlowBlur) + kGlowSpread + kGlowSide / 2 - kSide / 2.0)) + 1;
    return std::max(ext, 0);
  }

  // Makes the static layers for the present look: `under` (glow, and while
  // not connecting also the outer ring, bezel and knob) and, while
  // connecting, `top` (everything above the sweep).
  void cacheLayers(cairo_t* cr, double cx, double cy) {
    const bool connecting = ring.shownStatus == VpnStatus::connecting;
    const int ext = extent();
    const int w = get_allocated_width() + 2 * ext, h = get_allocated_height() + 2 * ext;
    // Text is laid out and hinted for where it lands on the surface: draw
    // the layers with the same transformation as directly.
    cairo_matrix_t at;
    cairo_get_matrix(cr, &at);
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
    char key[160];
    std::snprintf(key, sizeof key, "%d/%08x/%g/%dx%d/%g,%g,%g,%g,%g,%g/%d", int(ring.shownStatus), ring.color.toArgb(),
                  scaleX, w, h, at.xx, at.yx, at.xy, at.yy, at.x0, at.y0, int(cairo_surface_get_type(cairo_get_target(cr))));
    if (layersKey == key) return;
    // The words are laid out with the font options of the window's own
    // surface, as if drawn there directly.
    cairo_font_options_t* fonts = cairo_font_options_create();
    cairo_surface_get_font_options(cairo_get_target(cr), fonts);
    cairo_font_options_t* own = cairo_font_options_create();
    cairo_get_font_options(cr, own);
    cairo_font_options_merge(fonts, own);
    cairo_font_options_destroy(own);
    auto make = [&](auto&& draw) {
      // Like the surface drawn on (a display-side one for a window), so
      // that compositing the layers costs no upload and renders the same.
      auto s = Cairo::RefPtr<Cairo::Surface>(
          new Cairo::Surface(cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR_ALPHA, w, h), true));
      cairo_surface_set_device_offset(s->cobj(), -(at.x0 - ext) * scaleX, -(at.y0 - ext) * scaleY);
      cairo_t* sc = cairo_create(s->cobj());
      cairo_set_font_options(sc, fonts);
      cairo_set_matrix(sc, &at);
      draw(sc);
      cairo_destroy(sc);
      cairo_surface_flush(s->cobj());
      cairo_surface_set_device_offset(s->cobj(), 0, 0);
      return s;
    };
    under = make([&](cairo_t* c) {
      drawGlow(c, cx, cy);
      if (connecting) return;
      drawOuterRing(c, cx, cy);
      drawMiddle(c, cx, cy);
    });
    top.clear();
    if (connecting) top = make([&](cairo_t* c) { drawMiddle(c, cx, cy); });
    cairo_font_options_destroy(fonts);
    layersKey = key;
  }

  // 2. Glow behind everything else (blurred once per colour, then reused).
  void drawGlow(cairo_t* cr, double cx, double cy) {
    const bool connected = ring.shownStatus == VpnStatus::connected;
    shadow(cr, cx, cy, kGlowSide, ring.color.withOpacity(connected ? 0.45 : 0.25), 0, kGlowBlur, kGlowSpread, 1);
  }

  // 3. Outer ring while connecting: a sweep from 15 % to the full colour over
  // the whole turn, turning once per pulse period.
  void drawSweep(cairo_t* cr, double cx, double cy, double p) {
    const Color col = ring.color;
    double rr = kRingSide / 2;
    cairo_pattern_t* sweep = sweepGradient(cx, cy, rr + 1, p * 2 * M_PI, col.withOpacity(0.15), col);
    cairo_set_source(cr, sweep);
    disc(cr, cx, cy, rr);
    cairo_fill(cr);
    cairo_pattern_destroy(sweep);
  }

  // 3. Outer ring otherwise: the status colour to accent (connected) or violet.
  void drawOuterRing(cairo_t* cr, double cx, double cy) {
    const Color col = ring.color;
    const bool connected = ring.shownStatus == VpnStatus::connected;
    double rr = kRingSide / 2;
    cairo_pattern_t* g = cairo_pattern_create_linear(cx - rr, 0, cx + rr, 0);
    Color to = connected ? palette::accent : palette::violet;
    cairo_pattern_add_color_stop_rgba(g, 0, col.r, col.g, col.b, col.a);
    cairo_pattern_add_color_stop_rgba(g, 1, to.r, to.g, to.b, to.a);
    cairo_set_source(cr, g);
    disc(cr, cx, cy, rr);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }

  // The ring's cover, 4. the bezel and 5. the knob.
  void drawMiddle(cairo_t* cr, double cx, double cy) {
    const VpnStatus st = ring.shownStatus;
    const Color col = ring.color;
    const bool connected = st == VpnStatus::connected;
    const bool connecting = st == VpnStatus::connecting;
    double rr = kRingSide / 2;
    kRingCover.setSource(cr);
    disc(cr, cx, cy, rr - kRingWidth);
    cairo_fill(cr);

    // 4. Bezel with its dark well.
    double br = kBezelSide / 2;
    {
      cairo_pattern_t* g = cairo_pattern_create_linear(cx - br, cy - br, cx + br, cy + br);
      cairo_pattern_add_color_stop_rgba(g, 0, kBezelFrom.r, kBezelFrom.g, kBezelFrom.b, 1);
      cairo_pattern_add_color_stop_rgba(g, 1, kBezelTo.r, kBezelTo.g, kBezelTo.b, 1);
      cairo_set_source(cr, g);
      disc(cr, cx, cy, br);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
      double wr = br - kBezelInset;
      cairo_pattern_t* w = cairo_pattern_create_radial(cx, cy, 0, cx, cy, wr);
      cairo_pattern_add_color_stop_rgba(w, 0.55, kWellFrom.r, kWellFrom.g, kWellFrom.b, 1);
      cairo_pattern_add_color_stop_rgba(w, 1, kWellTo.r, kWellTo.g, kWellTo.b, 1);
      cairo_pattern_add_color_stop_rgba(w, 0, kWellFrom.r, kWellFrom.g, kWellFrom.b, 1);
      cairo_set_source(cr, w);
      disc(cr, cx, cy, wr);
      cairo_fill(cr);
      cairo_pattern_destroy(w);
    }

    // 5. Knob: sinks and darkens while pressed.
    double lk = ring.look.value(), sk = ring.sink.value();
    double scale = 1 - (1 - kPressedScale) * sk;
    cairo_save(cr);
    cairo_translate(cr, cx, cy + kPressedDrop * kKnobSide * sk);
    cairo_scale(cr, scale, scale);
    double kr = kKnobSide / 2;
    if (lk < 1) {
      shadow(cr, 0, 0, kKnobSide, palette::black.withOpacity(0.55), 9, 16, 0, 1 - lk);
      shadow(cr, 0, 0, kKnobSide, col.withOpacity(connected ? 0.30 : 0.14), 0, 26, 0, 1 - lk);
    }
    Color from = Color::lerp(kKnobFrom, kKnobPressedFrom, lk), to = Color::lerp(kKnobTo, kKnobPressedTo, lk);
    cairo_pattern_t* g = cairo_pattern_create_radial(-0.25 * kr, -0.35 * kr, 0, -0.25 * kr, -0.35 * kr, kr);
    cairo_pattern_add_color_stop_rgba(g, 0, from.r, from.g, from.b, 1);
    cairo_pattern_add_color_stop_rgba(g, 1, to.r, to.g, to.b, 1);
    cairo_set_source(cr, g);
    disc(cr, 0, 0, kr);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    palette::white.withOpacity(0.09 + (0.04 - 0.09) * lk).setSource(cr);
    cairo_set_line_width(cr, 1);
    disc(cr, 0, 0, kr - 0.5);
    cairo_stroke(cr);

    // Power icon, START, a thin line, STOP.
    bool live = connected || connecting;
    Color dimWord = palette::mutedText.withOpacity(0.55);
    Color startColor = live ? dimWord : palette::text;
    Color stopColor = live ? col : dimWord;
    Color iconColor = live ? col : palette::mutedText;
    const double iconSize = 22, gapIcon = 8, word = 19, gapLine = 7;
    double total = iconSize + gapIcon + word + gapLine + 1 + gapLine + word;
    double y = -total / 2;
    icons::power().paint(cr, -iconSize / 2, y, iconSize, iconColor);
    y += iconSize + gapIcon;
    drawWord(cr, "START", startColor, y, word);
    y += word + gapLine;
    palette::white.withOpacity(0.12).setSource(cr);
    cairo_rectangle(cr, -23, y, 46, 1);
    cairo_fill(cr);
    y += 1 + gapLine;
    drawWord(cr, "STOP", stopColor, y, word);
    cairo_restore(cr);
  }

  void drawWord(cairo_t* cr, const char* text, const Color& c, double top, double lineHeight) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, text, -1);
    wordStyle(c).applyTo(layout);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // Letter spacing also follows the last letter; centre the letters.
    double width = logical.width - 3.5;
    double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    // Line height 1: the text's box is the font size; put the baseline where
    // the font's ascent would sit inside it.
    PangoFontMetrics* m = pango_context_get_metrics(pango_layout_get_context(layout),
                                                    pango_layout_get_font_description(layout), nullptr);
    double ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    double descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    double boxTop = top + (lineHeight - (ascent + descent)) / 2;
    c.setSource(cr);
    cairo_move_to(cr, -width / 2, boxTop + ascent - baseline);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }

  // A blurred circle's shadow, centred at (cx, cy + dy), from a cache.
  void shadow(cairo_t* cr, double cx, double cy, double side, const Color& c, double dy, double blur, double spread,
              double alpha) {
    if (alpha <= 0 || c.a <= 0) return;
    int scale = std::max(1, get_scale_factor());
    char key[96];
    std::snprintf(key, sizeof key, "%08x/%.1f/%.1f/%.1f/%d", c.toArgb(), side, blur, spread, scale);
    double ext = paint::shadowExtent(blur) + spread;
    double box = side + 2 * ext;
    auto it = cache.find(key);
    if (it == cache.end()) {
      if (cache.size() > 16) cache.clear();
      int px = int(std::ceil(box * scale));
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
      cairo_surface_set_device_scale(s, scale, scale);
      cairo_t* sc = cairo_create(s);
      paint::boxShadow(sc, ext, ext, side, side, side / 2, c, 0, 0, blur, spread);
      cairo_destroy(sc);
      it = cache.emplace(key, Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(s, true))).first;
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, it->second->cobj(), cx - box / 2, cy + dy - box / 2);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  }

  ConnectRing& ring;
  std::map<std::string, Cairo::RefPtr<Cairo::Surface>> cache;
  std::string layersKey;
  Cairo::RefPtr<Cairo::Surface> under, top;
  std::int64_t lastPulseDraw = 0;
};

ConnectRing::ConnectRing(std::function<void()> onToggle, std::function<void()> onPress)
    : toggle(std::move(onToggle)),
      press(std::move(onPress)),
      clock([] { return std::int64_t(g_get_monotonic_time() / 1000); }),
      face(std::make_unique<Face>(*this)),
      pulse(*face, 2000, curves::linear),
      look(*face, 160, curves::easeOut),
      sink(*face, 140, curves::easeOut) {
  pulse.onStep([this] { face->pulseStep(); });
  set_visible_window(false);
  set_above_child(true);
  set_size_request(kSide, kSide);
  set_halign(Gtk::ALIGN_CENTER);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  add(*face);
  face->show();
  signal_grab_broken_event().connect([this](GdkEventGrabBroken*) {
    if (tracking) {
      tracking = false;
      pointerCancel();
    }
    return false;
  });
}

ConnectRing::~ConnectRing() = default;

void ConnectRing::setClock(std::function<std::int64_t()> nowMs) { clock = std::move(nowMs); }

void ConnectRing::setStatus(VpnStatus s, Color c) {
  bool changed = s != shownStatus || !(c == color);
  shownStatus = s;
  color = c;
  syncPulse();
  if (changed) face->queue_draw();
}

void ConnectRing::setPaused(bool p) {
  if (p == isPaused) return;
  isPaused = p;
  syncPulse();
}

void ConnectRing::syncPulse() {
  bool shouldRun = (shownStatus == VpnStatus::connected || shownStatus == VpnStatus::connecting) && !isPaused;
  if (shouldRun && !pulse.repeating()) pulse.repeat();
  else if (!shouldRun && (pulse.repeating() || pulse.value() != 0)) pulse.stop(true);
}

void ConnectRing::setPressedLook(bool on) {
  look.animateTo(on ? 1 : 0);
  sink.animateTo(on ? 1 : 0);
  face->queue_draw();
}

void ConnectRing::pointerDown(double x, double y) {
  releaseTimer.stop();
  releasing = false;
  pressX = x;
  pressY = y;
  pressAt = clock();
  moved = false;
  isPressed = true;
  setPressedLook(true);
  // A desktop has no haptic motor; the click sound is the feedback.
  if (press) press();
}

void ConnectRing::pointerMove(double x, double y) {
  if (!isPressed || releasing) return;
  if (std::hypot(x - pressX, y - pressY) > kSlop) {
    moved = true;
    release();
  }
}

void ConnectRing::pointerUp() {
  bool fire = isPressed && !releasing && !moved;
  release();
  if (fire && toggle) toggle();
}

void ConnectRing::pointerCancel() { release(); }

void ConnectRing::release() {
  if (!isPressed || releasing) return;
  std::int64_t held = clock() - pressAt;
  if (held >= kMinPressedMs) {
    isPressed = false;
    setPressedLook(false);
    return;
  }
  // Keep the pressed look for the rest of the minimum; the timer goes with
  // the ring, so nothing fires on a closed page.
  releasing = true;
  releaseTimer.start(unsigned(kMinPressedMs - held), [this] {
    releasing = false;
    isPressed = false;
    setPressedLook(false);
  });
}

bool ConnectRing::on_button_press_event(GdkEventButton* e) {
  if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return true;
  tracking = true;
  pointerDown(e->x, e->y);
  return true;
}

bool ConnectRing::on_button_release_event(GdkEventButton* e) {
  if (e->button != 1 || !tracking) return true;
  tracking = false;
  pointerUp();
  return true;
}

bool ConnectRing::on_motion_notify_event(GdkEventMotion* e) {
  if (tracking) pointerMove(e->x, e->y);
  return true;
}


void ConnectRing::keyPressed() {
  // A press and release in the middle: the click sound, the pressed look
  // for its minimum, the toggle.
  if (isPressed || tracking) return;
  pointerDown(kSide / 2.0, kSide / 2.0);
  pointerUp();
}

bool ConnectRing::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  PressBox::on_draw(ctx);
  if (has_visible_focus()) {
    // The keyboard's ring: Accent just outside the coloured outer ring.
    cairo_t* cr = ctx->cobj();
    palette::accent.withOpacity(0.85).setSource(cr);
    cairo_set_line_width(cr, 2);
    cairo_new_path(cr);
    cairo_arc(cr, get_allocated_width() / 2.0, get_allocated_height() / 2.0, kRingSide / 2 + 6, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  return true;
}

void ConnectRing::on_grab_notify(bool wasGrabbed) {
  // Another grab took the pointer away mid-press: a cancel.
  if (!wasGrabbed && tracking) {
    tracking = false;
    pointerCancel();
  }
}

}  // namespace quorvel
