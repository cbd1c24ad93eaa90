/*
 * Benchmarks drawing the logo, box shadows and radial background glows with Google Benchmark on
 * Cairo image surfaces. Each benchmark makes one Surface before its timing loop, so only the
 * drawing is timed. It draws into that surface's context on every iteration and flushes the
 * surface, so the time includes finishing the drawing. Arguments set the logo size in pixels or
 * the device scale.
 */
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "kit/widgets/paint.h"
#include "kit/widgets/logo.h"

namespace {

using namespace quorvel;

// Owns an ARGB32 image surface and a context drawing into it for the whole benchmark. The
// destructor releases the context before the surface.
struct Surface {
  explicit Surface(int w, int h, double scale = 1) {
    // The pixel size is the logical size times the scale, truncated. At scale 2, a 240 × 240
    // surface has 480 × 480 pixels, while the device scale keeps drawing coordinates in logical
    // units.
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w * scale), int(h * scale));
    cairo_surface_set_device_scale(surface, scale, scale);
    cr = cairo_create(surface);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

void LogoPainter(benchmark::State& state) {
  double size = double(state.range(0));
  Surface c{int(size), int(size)};
  QvLogoPainter painter;
  for (auto _ : state) {
    painter.paint(c.cr, size);
    cairo_surface_flush(c.surface);
  }
}
// Each argument is the logo size in pixels and also the side of the square surface.
BENCHMARK(LogoPainter)->Arg(22)->Arg(76)->Arg(230);

// The glowing sign-in logo's shadow (76 px, blur 30.4), at scale 1 and 2.
void LogoGlowShadow(benchmark::State& state) {
  double scale = double(state.range(0));
  Surface c{240, 240, scale};
  for (auto _ : state) {
    paint::boxShadow(c.cr, 82, 70, 76, 76, 17.5, palette::violet.withOpacity(0.35), 0, 7.6, 30.4);
    cairo_surface_flush(c.surface);
  }
}
BENCHMARK(LogoGlowShadow)->Arg(1)->Arg(2);

// The status chip's dot glow, redrawn with the chip.
void DotGlow(benchmark::State& state) {
  Surface c{24, 24};
  for (auto _ : state) {
    paint::boxShadow(c.cr, 8.5, 8.5, 7, 7, 3.5, palette::success.withOpacity(0.7), 0, 0, 6);
    cairo_surface_flush(c.surface);
  }
}
BENCHMARK(DotGlow);

// Both background glows over a full 1280 × 720 window, as during an 800 ms
// tint cross-fade (two top glows), clipped as AuroraBackground clips them.
void AuroraGlows(benchmark::State& state) {
  const double w = 1280, h = 720;
  Surface c{int(w), int(h)};
  for (auto _ : state) {
    cairo_t* cr = c.cr;
    palette::background.setSource(cr);
    cairo_paint(cr);
    for (Color tint : {palette::accent, palette::success}) {
      cairo_save(cr);
      // The two clips intersect. For w 1280 the band spans x −60..1340 and y −180..280, and the
      // square around the glow spans x 410..870 and y −180..280, so the glow is confined to that
      // square above y 280.
      cairo_rectangle(cr, -60, -180, w + 120, 460);
      cairo_clip(cr);
      cairo_rectangle(cr, w / 2 - 230, 50 - 230, 460, 460);
      cairo_clip(cr);
      paint::radialGlow(cr, w / 2, 50, 230, 230, tint.withOpacity(0.11), tint.withOpacity(0));
      cairo_restore(cr);
    }
    cairo_save(cr);
    // The corner glow is centred at (1210, 730), just below the window. This clip square, (1000,
    // 520) to (1420, 940), is exactly its 210-radius extent, and only its upper-left part lands on
    // the surface.
    cairo_rectangle(cr, w - 280, h - 200, 420, 420);
    cairo_clip(cr);
    paint::radialGlow(cr, w - 70, h + 10, 210, 210, palette::violet.withOpacity(0.13), palette::violet.withOpacity(0));
    cairo_restore(cr);
    cairo_surface_flush(c.surface);
  }
}
BENCHMARK(AuroraGlows);

}  // namespace

BENCHMARK_MAIN();
