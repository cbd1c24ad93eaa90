#pragma once
#include "kit/widgets/gradient_text.h"

namespace quorvel {

// Section caption: the text in upper case, 11 px, weight 700, letter
// spacing 1.8, painted with the wordmark gradient.
class Kicker : public GradientText {
 public:
  explicit Kicker(const std::string& text);
  static TextStyle style();
};

}  // namespace quorvel
