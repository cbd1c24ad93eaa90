/*
 * Maps each connection status to its chip look: colour, short text, text colour and glow; a
 * disconnected status falls through to the idle chip look.
 */
#include "shell/status_look.h"

namespace quorvel {

StatusChipLook statusChipLook(VpnStatus status) {
  switch (status) {
    case VpnStatus::connected: return {palette::success, "Защищено", palette::success, true};
    case VpnStatus::connecting: return {palette::warning, "Подключение…", palette::warning, false};
    case VpnStatus::error: return {palette::danger, "Ошибка", palette::danger, false};
    case VpnStatus::disconnected: break;
  }
  return idleChipLook();
}

}  // namespace quorvel
