#pragma once
// A connect that cannot start because something else on this computer holds
// what the core needs: another running instance of the client, or another
// program on the core's local ports. Neither a new tap nor another server
// helps, so the person reads what to do instead of "try again".
#include "runtime/errors.h"

namespace quorvel {

class LocalConflict : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace quorvel
