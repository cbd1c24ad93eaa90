#pragma once
// One choice out of a few, as joined segments of equal width.
#include <string>
#include <vector>

#include "kit/controls/choice_group.h"

namespace quorvel {

class SegmentedControl : public ChoiceGroup {
 public:
  explicit SegmentedControl(const std::vector<std::string>& labels, int selected = 0);
};

}  // namespace quorvel
