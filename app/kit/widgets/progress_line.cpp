/*
 * Draws a 6 px rounded track, clips to it, and fills either the clamped fraction of its width or a
 * segment moved by a repeating 1400 ms animation.
 */
#include "kit/widgets/progress_line.h"

#include <algorithm>

#include "kit/widgets/paint.h"

namespace quorvel {

ProgressLine::ProgressLine(Color c, Color t) : color(c), track(t), slide(*this, 1400, curves::easeInOut) {
  set_size_request(-1, 6);
}

void ProgressLine::setFraction(std::optional<double> f) {
  value = f;
  if (!f) slide.repeat();
  else slide.stop(true);
  queue_draw();
}

bool ProgressLine::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  cairo_t* cr = ctx->cobj();
  double w = get_allocated_width(), h = 6;
  double y = (get_allocated_height() - h) / 2;
  track.setSource(cr);
  paint::roundedRect(cr, 0, y, w, h, 4);
  cairo_fill(cr);
  paint::roundedRect(cr, 0, y, w, h, 4);
  cairo_clip(cr);
  color.setSource(cr);
  if (value) {
    paint::roundedRect(cr, 0, y, w * std::clamp(*value, 0.0, 1.0), h, 4);
  } else {
    // A segment a third of the width slides across and out.
    double seg = w / 3, x = -seg + (w + seg) * slide.value();
    // x runs from -seg to w as the animation goes from 0 to 1; w = 300 at 0.5 gives x = 100.
    paint::roundedRect(cr, x, y, seg, h, 4);
  }
  cairo_fill(cr);
  return true;
}

}  // namespace quorvel
