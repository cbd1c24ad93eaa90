#pragma once
// Choosing the picture for a support message: the desktop's own file chooser
// (through the portal under Flatpak or Wayland), filtered to pictures, one
// regular file, read whole up to the limit. The bytes go to the backend
// unchanged: no decoding, scaling or re-encoding; only the header is read,
// to refuse what is no picture or unpacks to too many pixels.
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
inline constexpr std::size_t kSupportImageLimit = kSupportPictureLimit;

// Nothing when the person cancels or the file is empty, unreadable or no
// regular file (a device, a pipe, a link to one). A larger file, one that is
// no picture, or a picture over the pixel limit is refused with the message
// bar for 4 s. Run it among the calling `screen`'s own work, so that it ends
// with the screen.
Task<std::optional<Bytes>> pickSupportImage(Gtk::Widget& screen, PageStack& pages);

}  // namespace quorvel
