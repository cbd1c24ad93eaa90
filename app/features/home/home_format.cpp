/*
 * Maps a connection status to its colour, heading and detail line, and a remaining time to short
 * text. Each switch covers every enumerator. The return after it is reached only with a value
 * outside them, and it repeats the disconnected result.
 */
#include "features/home/home_format.h"

#include "state/app_state.h"

namespace quorvel {

Color statusColor(VpnStatus s) {
  switch (s) {
    case VpnStatus::disconnected: return palette::accent;
    case VpnStatus::connecting: return palette::warning;
    case VpnStatus::connected: return palette::success;
    case VpnStatus::error: return palette::danger;
  }
  return palette::accent;
}

std::string statusHeading(VpnStatus s) {
  switch (s) {
    case VpnStatus::disconnected: return "Не подключено";
    case VpnStatus::connecting: return "Подключение…";
    case VpnStatus::connected: return "Защищено";
    case VpnStatus::error: return "Ошибка подключения";
  }
  return "Не подключено";
}

std::string statusDetail(VpnStatus s, const std::optional<std::string>& stage, RouteMode mode, bool appsApart) {
  switch (s) {
    case VpnStatus::connecting:
      // While connecting, the current stage text is used, or a default before the first stage, and
      // the cancel hint is always appended.
      return (stage ? *stage : std::string("Готовим подключение")) + " · нажмите, чтобы отменить";
    case VpnStatus::connected:
      switch (mode) {
        case RouteMode::smart: return "Сервисы РФ идут минуя VPN";
        case RouteMode::custom:
          // For example, `custom` with `appsApart` false reads as everything going through the
          // VPN.
          return appsApart ? "Выбранные приложения идут минуя VPN"
                           : "Без полного туннеля все приложения идут через VPN";
        case RouteMode::off: return "Весь трафик идёт через VPN";
      }
      return "Сервисы РФ идут минуя VPN";
    case VpnStatus::disconnected:
    case VpnStatus::error: return "Нажмите, чтобы подключиться";
  }
  return "Нажмите, чтобы подключиться";
}

// Integer division truncates. 90000 s gives "1 дн.", 7200 s gives "2 ч.", and 3599 s or any
// negative value gives "меньше часа".
std::string formatLeft(std::chrono::seconds left) {
  long long days = left.count() / 86400;
  if (days > 0) return std::to_string(days) + " дн.";
  long long hours = left.count() / 3600;
  if (hours < 1) return "меньше часа";
  return std::to_string(hours) + " ч.";
}

}  // namespace quorvel
