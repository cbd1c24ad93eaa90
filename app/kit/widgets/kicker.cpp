/*
 * Supplies the caption style and passes upper-case mode and the wordmark gradient to GradientText.
 */
#include "kit/widgets/kicker.h"


namespace quorvel {

TextStyle Kicker::style() {
  TextStyle s;
  s.size = 11;
  s.weight = 700;
  s.letterSpacing = 1.8;
  return s;
}

Kicker::Kicker(const std::string& t) : GradientText(t, style(), gradients::wordmark, true) {}

}  // namespace quorvel
