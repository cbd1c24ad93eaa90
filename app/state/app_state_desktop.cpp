// The desktop's settings: start at login, connect at start, notifications.
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "state/autostart.h"

namespace quorvel {

namespace {

// A key that is missing or stored under another type yields the caller's default, so
// connectAtStart reads false and notificationsOn reads true until set.
bool storedFlag(const PrefStore& prefs, const char* key, bool absent) {
  try {
    return prefs.getBool(key).value_or(absent);
  } catch (const PrefTypeError&) {
    return absent;
  }
}

}  // namespace

bool AppState::startsAtLogin() const { return Autostart::forUser().enabled(); }

void AppState::setStartsAtLogin(bool on) {
  Autostart entry = Autostart::forUser();
  try {
    if (on) entry.enable();
    else entry.disable();
  } catch (...) {
    notify();
    throw;
  }
  notify();
}

bool AppState::connectAtStart() const { return storedFlag(prefs, "connect_at_start", false); }

void AppState::setConnectAtStart(bool on) {
  prefs.setBool("connect_at_start", on);
  notify();
}

bool AppState::notificationsOn() const { return storedFlag(prefs, "notifications", true); }

void AppState::setNotificationsOn(bool on) {
  prefs.setBool("notifications", on);
  notify();
}

}  // namespace quorvel
