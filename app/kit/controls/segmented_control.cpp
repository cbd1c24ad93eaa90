/*
 * Segments share the row's width equally: the box is homogeneous, and each option expands to fill
 * its share.
 */
#include "kit/controls/segmented_control.h"

namespace quorvel {

SegmentedControl::SegmentedControl(const std::vector<std::string>& labels, int selected)
    : ChoiceGroup(labels, selected, "qv-segmented", "segmented") {
  set_homogeneous(true);
  for (int i = 0; i < count(); ++i) {
    option(i).set_hexpand(true);
    child_property_expand(option(i)) = true;
  }
}

}  // namespace quorvel
