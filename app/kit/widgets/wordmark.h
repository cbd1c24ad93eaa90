#pragma once
#include "kit/widgets/gradient_text.h"

namespace quorvel {

// The word "Quorvel" in "Unbounded", font size 0.82 × size, weight 700,
// letter spacing -0.3, painted with the wordmark gradient.
class QvWordmark : public GradientText {
 public:
  explicit QvWordmark(double size);
  static TextStyle style(double size);
};

}  // namespace quorvel
