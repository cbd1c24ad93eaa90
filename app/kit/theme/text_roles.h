#pragma once
// The text styles pages use again and again, by role, so a page says what a
// line is rather than its size and weight.
#include "kit/theme/theme.h"

namespace quorvel::text_roles {

// A screen's title in its header row.
inline TextStyle pageTitle() { return QvTheme::heading(20); }
// The bold first line of a card.
inline TextStyle cardTitle() { return QvTheme::body(15, 700); }
// A grey line beside or under the main text: a label, particulars.
inline TextStyle secondary() { return QvTheme::body(13, 400, palette::mutedText); }
// A small grey line: a card's caption, a time.
inline TextStyle caption() { return QvTheme::body(12, 400, palette::mutedText); }

}  // namespace quorvel::text_roles
