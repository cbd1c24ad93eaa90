#pragma once
// The tour's step lives with the tour view in the kit.
#include "kit/overlay/tour_step.h"
