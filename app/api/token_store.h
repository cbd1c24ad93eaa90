#pragma once
// Where the sign-in token lives: the desktop's Secret Service when one answers
// on the session bus, otherwise the preference store under "auth_token".
// QUORVEL_NO_KEYRING=1 in the environment forces the preference store.
#include <optional>
#include <string>

#include "runtime/task.h"

namespace quorvel {

class PrefStore;

class TokenStore {
 public:
  explicit TokenStore(PrefStore& prefs);
  // Read once, then served from memory.
  std::optional<std::string> get() const;
  Task<void> set(std::string token);
  // Forgets the token everywhere it may be kept.
  Task<void> clear();

 private:
  bool keyring() const;

  PrefStore& prefs;
  mutable std::optional<bool> keyringUsable;
  mutable bool loaded = false;
  mutable std::optional<std::string> cached;
};

}  // namespace quorvel
