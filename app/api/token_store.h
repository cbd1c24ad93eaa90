#pragma once
// Where the sign-in token lives: the desktop's Secret Service when one answers
// on the session bus, otherwise the preference store under "auth_token".
// QUORVEL_NO_KEYRING=1 in the environment forces the preference store.
#include <optional>
#include <string>

#include "runtime/liveness.h"
#include "runtime/task.h"

namespace quorvel {

class PrefStore;

class TokenStore {
 public:
  explicit TokenStore(PrefStore& prefs);
  // Reads the kept token through the Secret Service's asynchronous call, so
  // a keyring that prompts does not stop the loop. After it, get() is served
  // from memory.
  Task<void> load();
  // Reads the token again from where it is kept (another instance may have
  // changed it); a set() or clear() that runs meanwhile wins.
  Task<void> reload();
  // Read once, then served from memory (read at once when load() was not awaited).
  std::optional<std::string> get() const;
  Task<void> set(std::string token);
  // Forgets the token everywhere it may be kept.
  Task<void> clear();

 private:
  bool keyring() const;
  std::optional<std::string> fromPrefs() const;

  PrefStore& prefs;
  mutable std::optional<bool> keyringUsable;
  mutable bool loaded = false;
  mutable std::optional<std::string> cached;
  int changes = 0;  // set() and clear() so far
  Liveness liveness;
};

}  // namespace quorvel
