#pragma once
// Choosing the picture for a support message: the desktop's own file chooser
// (through the portal under Flatpak or Wayland), filtered to pictures, one
// file, read whole. The bytes go to the backend unchanged: no decoding,
// scaling or re-encoding.
#include <cstddef>
#include <optional>

#include "api/client.h"
#include "runtime/task.h"

namespace Gtk {
class Widget;
}

namespace quorvel {

class PageStack;

// The largest picture that may be sent: exactly this many bytes are accepted.
inline constexpr std::size_t kSupportImageLimit = 4194304;

// Nothing when the person cancels or the file is empty or unreadable. A
// larger file is refused with the message bar for 4 s. Run it among the
// calling `screen`'s own work, so that it ends with the screen.
Task<std::optional<Bytes>> pickSupportImage(Gtk::Widget& screen, PageStack& pages);

}  // namespace quorvel
