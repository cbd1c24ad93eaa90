#pragma once
// What the console's pages share: the tone colours, labels with the
// console's defaults, clearing a box; and its own cards, one a file.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "api/admin_records.h"
#include "features/admin/admin_format.h"
#include "features/admin/consent_tile.h"
#include "features/admin/metric_card.h"
#include "features/admin/pair_row.h"
#include "features/admin/stat_card.h"
#include "features/admin/usage_bar.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/canvas.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"

namespace quorvel::admin {

Color toneColor(Tone tone);

// Sets `label` to `text` in `style`, left-aligned, wrapping unless told (then
// ellipsized).
void prepareLabel(Gtk::Label& label, const std::string& text, const TextStyle& style, bool wrap = true);
// A new label with those defaults, owned by its container.
Gtk::Label* label(const std::string& text, const TextStyle& style, bool wrap = true);

// Removes and frees every child of `box` (children are managed).
void clear(Gtk::Box& box);

}  // namespace quorvel::admin
