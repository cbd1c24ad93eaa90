#pragma once
// Icons the sign-in and home pages draw themselves, in the kit's Icon form
// (a drawing into a size × size square in a given colour), so they look the
// same whatever icon theme the desktop has.
#include "kit/widgets/icons.h"

namespace quorvel::screen_icons {

Icon atSign();      // "@" in the e-mail field
Icon tune();        // three sliders: the settings button
Icon shieldMoon();  // a shield with a crescent: whitelist bypass
Icon update();      // a circular arrow around a downward arrow
Icon megaphone();   // announcements
Icon globe();       // no server chosen yet
Icon verified();    // a rosette with a tick: active subscription

}  // namespace quorvel::screen_icons
