/*
 * Turns failures into the sentences shown to people and decides whether the failover moves on to
 * the next domain. kRules holds one FailureRule per FailureKind, indexed by the enum's value, and
 * static_asserts check that order at compile time. GioError carries a GLib error's domain and
 * code, and kindOfGio sorts them into kinds. classifyFailure, textOf and userText rethrow an
 * exception_ptr to reach the Failure behind it, and sentenceOf puts a detail into a sentence's {}.
 */
#include "runtime/errors.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <array>

#include "runtime/text.h"

namespace quorvel {

namespace {

// One sentence shared by the socket, transport, tls and protocol kinds.
constexpr const char* kNoConnection = "Нет связи с сервером — проверьте интернет";

using K = FailureKind;

// Rows must follow the FailureKind order, so a new kind needs its row at the same place. The last
// field says whether to try the next domain, and it is true only for timeout, socket, transport,
// tls and protocol.
constexpr std::array kRules{
    FailureRule{K::timeout, "Сервер долго не отвечает — проверьте интернет", true},
    FailureRule{K::socket, kNoConnection, true},
    FailureRule{K::transport, kNoConnection, true},
    FailureRule{K::tls, kNoConnection, true},
    FailureRule{K::protocol, kNoConnection, true},
    FailureRule{K::other, "Что-то пошло не так — попробуйте ещё раз", false},
    FailureRule{K::cancelled, "Действие отменено", false},
    FailureRule{K::unreadableAnswer, "Сервер временно недоступен — попробуйте через минуту", false},
    FailureRule{K::serverError, "Ошибка сервера ({})", false},
    FailureRule{K::subscriptionFormat, "Неверный формат подписки", false},
    FailureRule{K::subscriptionLink, "Неверная ссылка подписки", false},
    FailureRule{K::subscriptionRefused, "Не удалось получить конфигурацию", false},
    FailureRule{K::pictureUnavailable, "Картинка недоступна", false},
    FailureRule{K::signInNoConnection, "Нет связи с сервером", false},
    FailureRule{K::permissionRefused, "Нужно разрешить VPN-подключение — нажмите ещё раз", false},
    FailureRule{K::sessionExpired, "Сессия истекла — войдите заново", false},
    FailureRule{K::accountCheckFailed, "Не удалось проверить подписку — попробуйте ещё раз", false},
    FailureRule{K::subscriptionInactive, "Подписка не активна — продлите её, чтобы подключиться", false},
    FailureRule{K::noConfiguration, "Сервер не вернул конфигурацию", false},
    FailureRule{K::noServers, "Нет доступных серверов", false},
    FailureRule{K::connectFailed, "Не удалось подключиться — нажмите ещё раз", false},
    FailureRule{K::serverLink, "Ссылка на сервер повреждена — выберите другой сервер", false},
    FailureRule{K::unsupportedProtocol, "Этот протокол появится в следующем обновлении — выберите другой сервер", false},
    FailureRule{K::coreMissing, "Не найдено VPN-ядро (xray) — переустановите приложение", false},
    FailureRule{K::coreNotIncluded,
                "Пакет приложения собран без VPN-ядра (xray) — положите xray, geoip.dat и geosite.dat в папку {}",
                false},
    FailureRule{K::coreDidNotStart, "VPN-ядро не запустилось", false},
    FailureRule{K::otherInstance, "VPN уже включён в другом окне Quorvel — отключитесь там, чтобы подключиться здесь",
                false},
    FailureRule{K::portsBusy, "Порты {} заняты другой программой — закройте её и попробуйте снова", false},
    FailureRule{K::tunnelSilent,
                "Туннель не отвечает. Если установлен другой VPN — полностью закройте его (и удалите его профиль в "
                "настройках системы), затем попробуйте снова.",
                false},
    FailureRule{K::otherVpn,
                "Соединение перехватывает другое VPN-приложение. Нажмите «Подключиться» ещё раз — попробуем закрыть "
                "его автоматически.",
                false},
    FailureRule{K::tunnelNotInstalled,
                "Полный туннель не установлен — работает системный прокси, и часть программ идёт мимо VPN. "
                "Установите пакет .deb с {}.",
                false},
    FailureRule{K::adapterFailed, "Не удалось поднять сетевой адаптер — работает системный прокси.", false},
    FailureRule{K::adapterStopped, "Сетевой адаптер VPN остановился — трафик мог пойти мимо VPN. Подключитесь ещё раз.",
                false},
    FailureRule{K::downloadRefused, "сервер вернул код {}", false},
    FailureRule{K::downloadIncomplete, "файл скачался не полностью", false},
    FailureRule{K::downloadTooLarge, "файл обновления больше ожидаемого", false},
    FailureRule{K::installFailed, "установка не удалась (код {})", false},
    FailureRule{K::autostartNotWritten, "Не удалось включить запуск при входе", false},
    FailureRule{K::autostartNotRemoved, "Не удалось выключить запуск при входе", false},
};

// A constexpr function, so a row out of place fails the build rather than showing the wrong
// sentence.
constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < kRules.size(); ++i)
    if (static_cast<std::size_t>(kRules[i].kind) != i) return false;
  return true;
}
static_assert(inEnumOrder(), "one row per kind, in the enum's order");
// Together with inEnumOrder this also catches a missing row at the end.
static_assert(static_cast<std::size_t>(K::autostartNotRemoved) + 1 == kRules.size(), "every kind has its row");

// A failed GIO call as the failover sees it.
FailureKind kindOfGio(GQuark domain, int code) {
  // Name resolution failures count as socket failures, so the next domain is tried.
  if (domain == G_RESOLVER_ERROR) return K::socket;
  if (domain == G_TLS_ERROR) return K::tls;
  if (domain == SOUP_SESSION_ERROR) return K::protocol;
  // Errors from any domain not checked above are not treated as network failures.
  if (domain != G_IO_ERROR) return K::other;
  switch (code) {
    case G_IO_ERROR_CANCELLED:
      return K::cancelled;
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_AUTH_FAILED:
    case G_IO_ERROR_PROXY_NEED_AUTH:
    case G_IO_ERROR_PROXY_NOT_ALLOWED:
    case G_IO_ERROR_ADDRESS_IN_USE:
      return K::socket;
    case G_IO_ERROR_NOT_FOUND:
    case G_IO_ERROR_EXISTS:
    case G_IO_ERROR_IS_DIRECTORY:
    case G_IO_ERROR_NOT_DIRECTORY:
    case G_IO_ERROR_PERMISSION_DENIED:
    case G_IO_ERROR_NO_SPACE:
    case G_IO_ERROR_READ_ONLY:
    case G_IO_ERROR_FILENAME_TOO_LONG:
    case G_IO_ERROR_INVALID_FILENAME:
    case G_IO_ERROR_TOO_MANY_LINKS:
      return K::other;  // local files, not the network
    default:
      // Every other I/O failure of an exchange (cut-off bodies and the like)
      // is the HTTP client's transport failure.
      return K::transport;
  }
}

}  // namespace

std::span<const FailureRule> failureRules() { return kRules; }

// A direct index, correct only because of the order the static_asserts enforce.
const FailureRule& ruleOf(FailureKind kind) { return kRules[static_cast<std::size_t>(kind)]; }

// Only the first {} is replaced: serverError with detail "502" puts 502 inside its parentheses. A
// sentence without {} ignores the detail.
std::string sentenceOf(FailureKind kind, std::string_view detail) {
  std::string text = ruleOf(kind).sentence;
  auto at = text.find("{}");
  if (at != std::string::npos) text.replace(at, 2, detail);
  return text;
}

bool triesNextDomain(FailureKind kind) { return ruleOf(kind).triesNextDomain; }

GioError::GioError(GQuark domain, int code, const std::string& message)
    : Failure(message), errDomain(domain), errCode(code) {}

// The GError is freed here, so the caller must not use it afterwards; a null message becomes empty
// text.
GioError GioError::take(GError* error) {
  GioError e(error->domain, error->code, error->message ? error->message : "");
  g_error_free(error);
  return e;
}

GioError GioError::cancellation(const std::string& message) {
  return GioError(G_IO_ERROR, G_IO_ERROR_CANCELLED, message);
}

bool GioError::cancelled() const { return errDomain == G_IO_ERROR && errCode == G_IO_ERROR_CANCELLED; }

// kindOfGio always returns a kind, so a GioError is never left without one.
std::optional<FailureKind> GioError::shownAs() const { return kindOfGio(errDomain, errCode); }

void throwIfError(GError* error) {
  if (error) throw GioError::take(error);
}

// Only kinds that try the next domain are kept; every other failure becomes other. A G_TLS_ERROR
// gives tls, while a cancellation or a non-Failure exception gives other.
FailureKind classifyFailure(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Failure& f) {
    auto kind = f.shownAs();
    return kind && triesNextDomain(*kind) ? *kind : K::other;
  } catch (...) {
    return K::other;
  }
}

// Failures give their own text form; other exceptions get the "Exception: " prefix that
// stripException removes.
std::string textOf(const std::exception& e) {
  if (auto f = dynamic_cast<const Failure*>(&e)) return f->textForm();
  return std::string("Exception: ") + e.what();
}

std::string textOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return textOf(ex);
  } catch (...) {
    return "Exception: unknown failure";
  }
}

// Text without the prefix is returned unchanged.
std::string stripException(const std::string& text) {
  static const std::string prefix = "Exception: ";
  if (text.compare(0, prefix.size(), prefix) != 0) return text;
  return text.substr(prefix.size());
}

// A Failure's kind sentence comes first; after that comes its own text with the prefix removed,
// then the generic sentence.
std::string userText(const std::exception& e) {
  auto f = dynamic_cast<const Failure*>(&e);
  // Library failures (JSON, allocation, logic) carry English for developers.
  if (!f) return sentenceOf(K::other);
  if (auto kind = f->shownAs()) return sentenceOf(*kind);
  std::string text = forPeople(stripException(f->textForm()));
  // When forPeople leaves nothing, the generic sentence is shown.
  return text.empty() ? sentenceOf(K::other) : text;
}

std::string userText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return userText(ex);
  } catch (...) {
    // A thrown value that is not a std::exception has no text, so the generic sentence is used.
    return sentenceOf(K::other);
  }
}

}  // namespace quorvel
