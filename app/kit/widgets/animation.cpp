/*
 * Drives animated values from a widget's frame clock, with a process-wide switch and easing
 * curves. An Animation holds a tick callback only while it moves; each tick turns elapsed frame
 * time through the curve into the current value and calls changed, which runs the onStep hook or
 * redraws the owner. Handlers on the owner's map and unmap signals end a one-shot move at once
 * when the widget leaves the screen and restart a repeating one when it returns. The destructor
 * removes the tick callback and both handlers.
 */
#include "kit/widgets/animation.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
// Read by canRun, so while it is off every later move lands on its target at once.
bool animationsOn = true;
}

namespace animations {

void setEnabled(bool on) {
  animationsOn = on;
  if (GtkSettings* s = gtk_settings_get_default()) g_object_set(s, "gtk-enable-animations", on ? TRUE : FALSE, nullptr);
}

bool enabled() { return animationsOn; }

}  // namespace animations

namespace curves {
double linear(double t) { return t; }
// Cubic ease out: t 0.5 gives 1 - 0.125 = 0.875.
double easeOut(double t) { return 1 - std::pow(1 - t, 3); }
// Symmetric cubic meeting at 0.5: t 0.25 gives 4 × 0.015625 = 0.0625.
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
}  // namespace curves

Animation::Animation(Gtk::Widget& w, unsigned durationMs, Curve c)
    : owner(w), duration(durationMs), runMs(durationMs), curve(c) {
  // Off screen nothing is seen: finish at once and tick again when shown.
  unmapHandler = g_signal_connect_swapped(owner.gobj(), "unmap", G_CALLBACK(+[](Animation* self) {
                                            // Read before stopping because jumpTo clears looping:
                                            // a one-shot move snaps to its target, while a loop
                                            // stays marked for the map handler.
                                            bool loop = self->looping;
                                            self->stopTicking();
                                            if (!loop) self->jumpTo(self->to);
                                            else self->looping = true;  // resume when mapped again
                                          }),
                                          this);
  mapHandler = g_signal_connect_swapped(owner.gobj(), "map", G_CALLBACK(+[](Animation* self) {
                                          if (self->looping && !self->running() && self->canRun()) {
                                            // A fresh start time makes the loop begin its phase
                                            // again on the next frame.
                                            self->startUs = -1;
                                            self->startTicking();
                                          }
                                        }),
                                        this);
}

Animation::~Animation() {
  // A widget destroyed from the C side has already lost its GObject (and
  // with it the handlers and tick callbacks) when its members go.
  if (!owner.gobj()) return;
  stopTicking();
  g_signal_handler_disconnect(owner.gobj(), mapHandler);
  g_signal_handler_disconnect(owner.gobj(), unmapHandler);
}

bool Animation::canRun() const { return animations::enabled() && owner.get_mapped() && runMs > 0; }

void Animation::animateTo(double target) { animateTo(target, duration); }

void Animation::animateTo(double target, unsigned ms) {
  runMs = ms;
  looping = false;
  // The same target again neither restarts a running move nor notifies again for a finished one.
  if (target == to && (running() || current == target)) return;
  to = target;
  // Switched off, unmapped or zero length: the value lands on the target with a single
  // notification.
  if (!canRun()) {
    stopTicking();
    current = target;
    changed();
    return;
  }
  // Starting from current lets a new target taken mid-move carry on from the value on screen.
  from = current;
  startUs = -1;
  startTicking();
}

void Animation::jumpTo(double value) {
  looping = false;
  stopTicking();
  from = to = current = value;
  changed();
}

void Animation::repeat() {
  // A second call while looping keeps the phase it has reached.
  if (looping) return;
  runMs = duration;
  looping = true;
  from = 0;
  to = 1;
  if (!canRun()) {
    stopTicking();
    return;
  }
  startUs = -1;
  startTicking();
}

void Animation::stop(bool reset) {
  looping = false;
  stopTicking();
  if (reset) {
    from = to = current = 0;
    changed();
  }
}

void Animation::startTicking() {
  // At most one tick callback per Animation; tickId also answers running().
  if (tickId) return;
  tickId = gtk_widget_add_tick_callback(
      owner.gobj(),
      +[](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
        auto* self = static_cast<Animation*>(data);
        if (self->tick(gdk_frame_clock_get_frame_time(clock))) return G_SOURCE_CONTINUE;
        // Returning REMOVE drops the callback, so its id is cleared here rather than through
        // stopTicking.
        self->tickId = 0;
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Animation::stopTicking() {
  if (tickId && owner.gobj()) {
    gtk_widget_remove_tick_callback(owner.gobj(), tickId);
    tickId = 0;
  }
}

bool Animation::tick(long long nowUs) {
  if (startUs < 0) {
    // The first frame only sets the clock; the value moves from the next.
    startUs = nowUs;
    if (looping) current = curve(0);
    changed();
    return true;
  }
  // Elapsed fraction of the move: 150 ms into a 250 ms move gives t 0.6.
  double t = double(nowUs - startUs) / (runMs * 1000.0);
  if (looping) {
    // A loop keeps only the fractional part, so t 2.3 shows curve(0.3).
    current = curve(t - std::floor(t));
    changed();
    return true;
  }
  // The end value is set exactly, not through the curve, and returning false ends the ticking.
  if (t >= 1) {
    current = to;
    changed();
    return false;
  }
  // From 80 to 120 at t 0.5 with easeOut gives 80 + 40 × 0.875 = 115.
  current = from + (to - from) * curve(std::clamp(t, 0.0, 1.0));
  changed();
  return true;
}

void Animation::changed() {
  if (step) step();
  else owner.queue_draw();
}

}  // namespace quorvel
