// The plug-ins registered by the host, reached by the pages. Defined in the
// UI library (not only in the module's boundary file) so that everything built
// on the pages — the module, the widget tests, the screenshot tool — links.
#include "platform/host_plugins.h"

namespace quorvel {

HostPlugins& hostPlugins() {
  static HostPlugins plugins;
  return plugins;
}

}  // namespace quorvel
