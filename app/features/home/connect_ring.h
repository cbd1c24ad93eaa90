#pragma once
// The home page's connect ring: a 230 × 230 press button drawn in layers
// (ripples while connected, glow, a coloured outer ring that turns while
// connecting, bezel, knob with START / STOP). A press and release within
// 30 px toggles the connection; the knob keeps its pressed look for at least
// 120 ms so that a quick click is seen. Tab reaches it; Enter, Space and the
// accessible action press it as a click does.
#include <cairomm/surface.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <functional>

#include "kit/widgets/animation.h"
#include "kit/widgets/canvas.h"
#include "kit/widgets/press_box.h"
#include "kit/theme/theme.h"
#include "vpn/vpn_engine.h"

#include "kit/data/timer.h"

namespace quorvel {

class ConnectRing : public PressBox {
 public:
  static constexpr int kSide = 230;
  // Farther than this from the press position, the press no longer counts.
  static constexpr double kSlop = 30;
  static constexpr int kMinPressedMs = 120;

  // `onToggle` runs when a press is released in place; `onPress` at every
  // press (the click sound).
  explicit ConnectRing(std::function<void()> onToggle, std::function<void()> onPress = {});
  ~ConnectRing() override;

  // The status the ring shows, with its status colour; starts or stops the
  // pulse as the status needs it.
  void setStatus(VpnStatus status, Color statusColor);
  VpnStatus status() const { return shownStatus; }
  // While paused (the window is minimised) the pulse does not run.
  void setPaused(bool paused);
  bool paused() const { return isPaused; }

  // Pointer handling in the ring's own coordinates (the event handlers call
  // these; so can tests that need exact positions).
  void pointerDown(double x, double y);
  void pointerMove(double x, double y);
  void pointerUp();
  void pointerCancel();

  bool pressed() const { return isPressed; }
  bool pulsing() const { return pulse.repeating(); }
  double pulseValue() const { return pulse.value(); }

  // Milliseconds of a monotonic clock (tests replace it).
  void setClock(std::function<std::int64_t()> nowMs);

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  void on_grab_notify(bool wasGrabbed) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void keyPressed() override;

 private:
  class Face;
  void release();
  void setPressedLook(bool on);
  void syncPulse();

  std::function<void()> toggle;
  std::function<void()> press;
  std::function<std::int64_t()> clock;
  VpnStatus shownStatus = VpnStatus::disconnected;
  Color color = palette::accent;
  bool isPaused = false;

  bool isPressed = false;
  bool releasing = false;  // the pressed look is waiting out its 120 ms
  bool moved = false;
  bool tracking = false;   // a pointer button is down on the ring
  double pressX = 0, pressY = 0;
  std::int64_t pressAt = 0;
  Timer releaseTimer;

  std::unique_ptr<Face> face;
  Animation pulse;
  Animation look;   // 0 released, 1 pressed (colours and shadows), 160 ms
  Animation sink;   // 0 released, 1 pressed (scale and offset), 140 ms
};

}  // namespace quorvel
