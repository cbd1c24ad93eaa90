#pragma once
// Pull-to-refresh on the desktop: scrolling past the top of a list (the
// wheel or the touchpad beyond its start) asks for the list again.
#include <gtkmm/scrolledwindow.h>

#include <functional>

namespace quorvel {

// Runs `refresh` each time `scroll` is pulled past its top. The connection
// lives as long as `scroll`.
void pullToRefresh(Gtk::ScrolledWindow& scroll, std::function<void()> refresh);

}  // namespace quorvel
