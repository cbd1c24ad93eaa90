#pragma once
// One choice out of a few, as separate rounded chips in a row.
#include <string>
#include <vector>

#include "kit/controls/choice_group.h"

namespace quorvel {

class ChoiceChips : public ChoiceGroup {
 public:
  explicit ChoiceChips(const std::vector<std::string>& labels, int selected = 0);
};

}  // namespace quorvel
