/*
 * Chips are a ChoiceGroup spaced 8 px apart, and the chosen chip can be chosen again.
 */
#include "kit/controls/choice_chips.h"

namespace quorvel {

ChoiceChips::ChoiceChips(const std::vector<std::string>& labels, int selected)
    : ChoiceGroup(labels, selected, "qv-choice-chips", "choice-chips") {
  chooseAgain = true;
  set_spacing(8);
}

}  // namespace quorvel
