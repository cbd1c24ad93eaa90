#pragma once
// Text styles on GTK labels.
#include "kit/theme/theme.h"

namespace Gtk {
class Label;
}

namespace quorvel {

// Applies a text style to a label (font, letter spacing, line height, colour).
void styleLabel(Gtk::Label& label, const TextStyle& style);

}  // namespace quorvel
