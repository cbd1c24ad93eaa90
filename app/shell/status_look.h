#pragma once
// The connection status as the title bar's chip (and the panel's indicator)
// shows it: colour, short text, text colour, glow.
#include "kit/window/title_bar.h"
#include "vpn/vpn_engine.h"

namespace quorvel {

StatusChipLook statusChipLook(VpnStatus status);

}  // namespace quorvel
