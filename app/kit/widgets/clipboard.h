#pragma once
// The desktop's clipboard for text (copy buttons: the referral link, ...).
#include <string>

namespace quorvel {

// Puts `text` on the clipboard of the default display. The program serves it
// for as long as it runs or until something else is copied.
void copyText(const std::string& text);

}  // namespace quorvel
