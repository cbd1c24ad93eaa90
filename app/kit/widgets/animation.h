#pragma once
// Animated values driven by a widget's frame clock.
//
// An Animation ticks only while it runs and its widget is mapped, so an idle
// window uses no CPU: there are no timers. When animations are switched off
// (tests, screenshots) or the widget is not on screen, a change jumps straight
// to its end.
#include <functional>

namespace Gtk {
class Widget;
}

namespace quorvel {

namespace animations {
// The process-wide switch. Off also turns off GTK's own CSS transitions.
void setEnabled(bool on);
bool enabled();
}  // namespace animations

namespace curves {
double linear(double t);
double easeOut(double t);    // cubic
double easeInOut(double t);  // cubic
}  // namespace curves

class Animation {
 public:
  using Curve = double (*)(double);

  // `owner` is the widget whose frame clock drives the animation and which
  // is redrawn on every step (unless onStep is set). It must outlive this.
  Animation(Gtk::Widget& owner, unsigned durationMs, Curve curve = curves::easeOut);
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Moves from the current value to `target` over the duration.
  void animateTo(double target);
  // The same over `ms` milliseconds (a fade out shorter than the fade in).
  void animateTo(double target, unsigned ms);
  // Sets the value at once and stops.
  void jumpTo(double value);
  // Repeats 0 → 1 (then again from 0) until stop(); for pulses and spinners.
  // Does not repeat when animations are off: the value then stays at 0.
  void repeat();
  // Stops where it is; `reset` puts the value back to 0.
  void stop(bool reset = false);

  double value() const { return current; }
  double target() const { return to; }
  bool running() const { return tickId != 0; }
  bool repeating() const { return looping; }

  // Called after each change of the value (instead of redrawing the owner).
  void onStep(std::function<void()> fn) { step = std::move(fn); }

 private:
  void startTicking();
  void stopTicking();
  bool tick(long long frameTimeUs);
  void changed();
  bool canRun() const;

  Gtk::Widget& owner;
  unsigned duration;
  unsigned runMs;  // of the move under way
  Curve curve;
  double from = 0, to = 0, current = 0;
  long long startUs = -1;
  bool looping = false;
  unsigned tickId = 0;
  std::function<void()> step;
  unsigned mapHandler = 0, unmapHandler = 0;
};

}  // namespace quorvel
