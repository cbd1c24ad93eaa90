#pragma once
// The short click played when the user presses a control that acts at once
// (the connect ring). Desktops have no haptic motor, so haptic feedback has no
// counterpart here and is simply not given.

namespace quorvel {

class TapSound {
 public:
  // Plays the sound theme's click ("button-pressed") through the desktop's
  // event-sound service. Silent when sounds are off or nothing can play them.
  static void play();
};

}  // namespace quorvel
