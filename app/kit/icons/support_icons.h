#pragma once
// Icons of the support desk and the employee screen, drawn on a 24 × 24 grid.
#include "kit/widgets/icons.h"

namespace quorvel::support_icons {

Icon noNetwork();     // a Wi-Fi fan struck through
Icon conversation();  // two speech bubbles
Icon picture();       // a framed landscape
Icon send();          // an arrow pointing up
Icon devices();       // a laptop
Icon detach();        // a chain link broken in two
Icon more();          // three dots, one above the other
Icon refresh();       // a circular arrow

}  // namespace quorvel::support_icons
